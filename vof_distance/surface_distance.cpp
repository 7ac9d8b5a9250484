#include "vof_distance/surface_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>

#include "common/threads.h"
#include "common/tool_error.h"
#include "vof_distance/block_grid.h"
#include "vof_distance/nearest_tree.h"
#include "vof_distance/surface_distance_plain.h"
#include "vof_distance/surface_lattice.h"
#include "vof_distance/surface_pieces.h"
#include "vof_distance/surface_search.h"
#include "vof_distance/surface_search_plain.h"

namespace vof {

namespace {

void check_columns(const SurfaceColumns& rows) {
  const std::size_t n = rows.x.size();
  if (rows.y.size() != n || rows.z.size() != n || rows.weight.size() != n ||
      rows.phase.size() != n) {
    throw ToolError("the surface distances need columns of equal length");
  }
}

// What the table says before anything is built from it, in one pass: how
// many interface rows it has, whether one of them carries a fraction, and
// the largest coordinate magnitude (the distances' rounding grows with it).
struct TableSurvey {
  std::size_t interface_rows = 0;
  bool fractions = false;
  double largest = 0;
};

TableSurvey survey_table(const SurfaceColumns& rows, unsigned threads) {
  const std::size_t n = rows.phase.size();
  const std::size_t chunks = n / 65536 + 1;
  std::vector<TableSurvey> parts(chunks);
  parallel_chunks(n, chunks, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                    // In locals: the chunks' slots share cache lines. A
                    // magnitude that is not at most the largest double is
                    // infinite or NaN.
                    TableSurvey part;
                    for (std::size_t r = begin; r < end; ++r) {
                      for (const double c : {rows.x[r], rows.y[r], rows.z[r]}) {
                        const double a = std::fabs(c);
                        part.largest = a <= std::numeric_limits<double>::max() && a > part.largest
                                           ? a
                                           : part.largest;
                      }
                      const double phase = rows.phase[r];
                      if (std::isnan(phase) || phase == 1.0 || phase == -1.0) continue;
                      part.fractions = part.fractions || phase != 0.0;
                      ++part.interface_rows;
                    }
                    parts[chunk] = part;
                  });
  TableSurvey all;
  for (const TableSurvey& part : parts) {
    all.interface_rows += part.interface_rows;
    all.fractions = all.fractions || part.fractions;
    all.largest = std::max(all.largest, part.largest);
  }
  return all;
}

// A table whose interface rows are all marked 0 (the defined method's
// marker) holds no fractions to reconstruct a surface from.
void check_fractions(const TableSurvey& survey) {
  if (survey.fractions || survey.interface_rows == 0) return;
  throw ToolError("the " + std::to_string(survey.interface_rows) +
                  " interface rows carry no volume fraction (every one has phase 0); the "
                  "distance to the reconstructed interface needs 2f - 1 in the phase column, "
                  "as vof-import --interface-phase signed writes it");
}

// The +1 side is where the phase is positive; a row of phase 0 (fraction
// one half) has its centre on its own piece and counts as the +1 side.
double signed_by_phase(double distance, double phase) { return phase < 0.0 ? -distance : distance; }

// Rows whose nearest piece centroid lies within this many of its cell's
// widths get the nearest of all pieces; a farther row the distance to that
// centroid's piece. The centroids lie on the reconstructed interface, so
// out there the two differ by no more than the square of the foot's offset
// from that piece (under half a width) over twice the distance: a fortieth
// of a width at five widths. Looking at every piece would cost the most
// where it matters least (near a drop's centre every piece is almost
// equally far).
constexpr double exact_reach_in_cells = 5.0;

// The rows the caller needs no distance for: a row whose nearest centroid
// lies beyond `far` (squared) is farther than max_distance from every
// piece, since a piece's points lie within its box's diagonal of its
// centroid; the margins (relative 1e-9 and four of the trees' rounding
// margins) exceed every rounding of the distances.
struct FarLimit {
  double far = std::numeric_limits<double>::infinity();
};

FarLimit far_limit(const SurfaceReconstruction& surface, double max_distance, double margin) {
  FarLimit limit;
  if (!(max_distance < std::numeric_limits<double>::infinity())) return limit;
  double widest = 0;
  for (const SurfacePiece& piece : surface.pieces) {
    double d2 = 0;
    for (int i = 0; i < 3; ++i)
      d2 += (piece.high[i] - piece.low[i]) * (piece.high[i] - piece.low[i]);
    widest = std::max(widest, std::sqrt(d2));
  }
  const double far = (std::max(max_distance, 0.0) + widest) * (1 + 1e-9) + 4 * margin;
  // Kept far from the end of the range, where the searches' bounds would overflow.
  const double cap = far + 2 * margin;
  if (!(cap * cap < std::numeric_limits<double>::infinity())) return limit;
  limit.far = far * far;
  return limit;
}

// A row's distance by a look at every centroid and piece (the plain twin):
// NaN for a NaN phase or position, infinity by the side for an infinite
// position, no piece, or a nearest centroid beyond the limit.
double plain_row_distance(const SurfaceReconstruction& surface, const SurfaceColumns& rows,
                          std::size_t r, const FarLimit& limit) {
  const Point p{rows.x[r], rows.y[r], rows.z[r]};
  const double phase = rows.phase[r];
  if (std::isnan(phase) || std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  double d = std::numeric_limits<double>::infinity();
  if (!surface.pieces.empty() && std::isfinite(p[0]) && std::isfinite(p[1]) &&
      std::isfinite(p[2])) {
    std::uint32_t cell = no_piece;
    const double centroid_d2 = nearest_distance_squared_plain(surface.centroids, p, cell);
    const double reach = std::sqrt(centroid_d2);
    if (!(centroid_d2 <= limit.far)) {
      // Farther than the caller looks: infinity by the side.
    } else if (reach <= exact_reach_in_cells * surface.sizes[cell]) {
      // The nearest centroid's piece is near the nearest piece, or is it.
      std::uint32_t nearest = cell;
      d = std::sqrt(nearest_distance_squared_plain(surface.pieces, p, nearest));
    } else {
      d = std::sqrt(piece_distance_squared(surface.pieces[cell], p));
    }
  }
  return signed_by_phase(d, phase);
}

// The rows of a chunk are searched a block at a time: the rows of a cell
// of a grid over their box (about rows_per_block to a cell) share one walk
// of each tree, gathering what can be nearest to any of them (within a
// bound that the centroid or piece nearest the block's centre proves);
// each row then measures those alone. Everything left out is farther than
// the bound, so each row gets the centroid, the piece and the bits that a
// look at all of them gives.
constexpr double rows_per_block = 64;
// Centroids or pieces beyond which a block's rows are searched one by one
// instead (rows in no spatial order, a block's bound far larger than its
// size).
constexpr std::size_t block_piece_limit = 4096;

Point row_point(const SurfaceColumns& rows, std::uint32_t r) {
  return {rows.x[r], rows.y[r], rows.z[r]};
}

distance::Point tree_point(const Point& p) { return {p[0], p[1], p[2]}; }

// A distance bound widened past every rounding of the distances compared with it.
double widened(double distance, double margin) { return distance * (1 + 1e-9) + 4 * margin; }

// The searches of the fast path: the pieces' bounding-box tree, and the
// centroids' point tree (its places the pieces' numbers), whose computed
// squared distances are piece_distance_squared's for a point piece.
struct FastSearch {
  const PieceTree& pieces_tree;
  const distance::NearestTree& centroids_tree;
  std::span<const PieceBall> balls;  // by piece
  // The centroid searches find what lies below it: what is at most the
  // caller's `far`.
  double centroid_cap;
};

struct BlockScratch {
  std::vector<std::uint32_t> rows, cells, order, cell_begin, exact, exact_rows, gathered;
  Candidates candidates;
  distance::PlacedPointColumns centroids;
  std::vector<double> centroid_d2, bounds, hint_d2;
  CandidateShells shells;
  std::vector<std::uint32_t> nearest_centroid;
  std::uint32_t leaf = distance::NearestTree::no_leaf;
};

// The nearest centroid of each of the rows `members` (its squared
// distance, or the centroid cap when none lies below it, and its piece,
// the first of equally near ones), in s.centroid_d2 and s.nearest_centroid.
void block_nearest_centroids(const SurfaceColumns& rows, const FastSearch& search,
                             std::span<const std::uint32_t> members, BlockScratch& s) {
  const distance::NearestTree& tree = search.centroids_tree;
  const double cap = search.centroid_cap;
  s.centroid_d2.assign(members.size(), cap);
  s.nearest_centroid.assign(members.size(), no_piece);
  distance::Box box{{rows.x[members[0]], rows.y[members[0]], rows.z[members[0]]},
                    {rows.x[members[0]], rows.y[members[0]], rows.z[members[0]]}};
  for (const std::uint32_t r : members) {
    const double c[3] = {rows.x[r], rows.y[r], rows.z[r]};
    for (int a = 0; a < 3; ++a) {
      box.low[a] = std::min(box.low[a], c[a]);
      box.high[a] = std::max(box.high[a], c[a]);
    }
  }
  const distance::Point c{box.low[0] / 2 + box.high[0] / 2, box.low[1] / 2 + box.high[1] / 2,
                          box.low[2] / 2 + box.high[2] / 2};
  const auto row_by_row = [&] {
    for (std::size_t i = 0; i < members.size(); ++i) {
      std::uint32_t leaf = s.leaf;
      const distance::Point p = tree_point(row_point(rows, members[i]));
      if (!tree.nearest_place(p, leaf, cap, s.centroid_d2[i], s.nearest_centroid[i], s.centroids)) {
        s.centroid_d2[i] = cap;
        s.nearest_centroid[i] = no_piece;
      }
    }
  };
  // The centre's search stops where every row is proven to have none below the cap.
  double centre_cap = distance::far_centre_cap(box, c, cap);
  const bool capped = distance::block_is_far(box, c, centre_cap, cap);
  if (!capped) centre_cap = std::numeric_limits<double>::infinity();
  distance::Point v{};
  if (!tree.nearest_point(c, s.leaf, centre_cap, v)) {
    if (!capped) row_by_row();
    return;
  }
  if (distance::block_is_far(box, c, distance::squared_distance(c, v.x, v.y, v.z), cap)) return;
  // Each row's nearest centroid is at most as far as v, and below the cap:
  // below the larger of the two it is one of those gathered.
  double bound = 0;
  s.bounds.resize(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const distance::Point p = tree_point(row_point(rows, members[i]));
    s.bounds[i] = std::min(cap, distance::squared_distance(p, v.x, v.y, v.z));
    bound = std::max(bound, s.bounds[i]);
  }
  if (!tree.gather_placed(box, bound, block_piece_limit, s.centroids)) return row_by_row();
  for (std::size_t i = 0; i < members.size(); ++i) {
    double d2 = s.bounds[i];
    std::uint32_t place = no_piece;
    tree.first_nearest(s.centroids, tree_point(row_point(rows, members[i])), d2, place);
    if (d2 < cap) {
      s.centroid_d2[i] = d2;
      s.nearest_centroid[i] = place;
    }
  }
}

// The distances of the rows `members` (finite coordinates, a phase that is
// not NaN, a surface with pieces), as plain_row_distance gives them.
void block_distances(const SurfaceReconstruction& surface, const FastSearch& search,
                     const SurfaceColumns& rows, std::span<const std::uint32_t> members,
                     std::span<double> distances, BlockScratch& s) {
  const double margin = search.pieces_tree.margin;
  block_nearest_centroids(rows, search, members, s);
  s.exact.clear();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::uint32_t r = members[i];
    const double d2 = s.centroid_d2[i];
    const std::uint32_t cell = s.nearest_centroid[i];
    double d = std::numeric_limits<double>::infinity();
    if (!(d2 < search.centroid_cap) || cell == no_piece) {
      // Farther than the caller looks: infinity by the side.
    } else if (std::sqrt(d2) <= exact_reach_in_cells * surface.sizes[cell]) {
      s.exact.push_back(static_cast<std::uint32_t>(i));
      continue;
    } else {
      d = std::sqrt(piece_distance_squared(surface.pieces[cell], row_point(rows, r)));
    }
    distances[r] = signed_by_phase(d, rows.phase[r]);
  }
  if (s.exact.empty()) return;
  // The rows that get the nearest of all pieces, a block of their own.
  s.exact_rows.clear();
  for (const std::uint32_t i : s.exact) s.exact_rows.push_back(members[i]);
  // Each row's nearest piece is at most as far as its nearest centroid's
  // piece: the pieces that can be nearer lie within the farthest of those
  // distances (widened past every rounding) of the rows' box.
  Point low = row_point(rows, s.exact_rows[0]), high = low;
  double reach = 0;
  s.hint_d2.resize(s.exact.size());
  for (std::size_t k = 0; k < s.exact.size(); ++k) {
    const Point p = row_point(rows, s.exact_rows[k]);
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
    }
    s.hint_d2[k] = piece_distance_squared(surface.pieces[s.nearest_centroid[s.exact[k]]], p);
    reach = std::max(reach, std::sqrt(s.hint_d2[k]));
  }
  reach = widened(reach, margin);
  const bool gathered = gather_pieces(search.pieces_tree, low, high, reach * reach * (1 + 1e-9),
                                      block_piece_limit, s.gathered);
  const Point c{low[0] / 2 + high[0] / 2, low[1] / 2 + high[1] / 2, low[2] / 2 + high[2] / 2};
  if (gathered) {
    sort_into_shells(s.gathered, search.balls, c, s.shells);
    fill_candidates(s.gathered, search.balls, s.candidates);
  }
  for (std::size_t k = 0; k < s.exact.size(); ++k) {
    const std::uint32_t r = s.exact_rows[k];
    const Point p = row_point(rows, r);
    std::uint32_t nearest = s.nearest_centroid[s.exact[k]];
    const double d2 =
        gathered ? nearest_among(s.candidates, surface.pieces, margin, p, nearest, s.hint_d2[k],
                                 s.shells.within(s.hint_d2[k], p, margin))
                 : nearest_distance_squared(search.pieces_tree, surface.pieces, p, nearest);
    distances[r] = signed_by_phase(std::sqrt(d2), rows.phase[r]);
  }
}

// The rows [begin, end) by blocks (see above).
void block_distances_of_rows(const SurfaceReconstruction& surface, const FastSearch& search,
                             const SurfaceColumns& rows, std::size_t begin, std::size_t end,
                             const FarLimit& limit, std::span<double> distances, BlockScratch& s) {
  s.rows.clear();
  Point low{}, high{};
  for (std::size_t r = begin; r < end; ++r) {
    const Point p = row_point(rows, static_cast<std::uint32_t>(r));
    if (surface.pieces.empty() || std::isnan(rows.phase[r]) || !std::isfinite(p[0]) ||
        !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      // No search: NaN, or infinity by the side.
      distances[r] = plain_row_distance(surface, rows, r, limit);
      continue;
    }
    if (s.rows.empty()) low = high = p;
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
    }
    s.rows.push_back(static_cast<std::uint32_t>(r));
  }
  if (s.rows.empty()) return;
  const distance::BlockGrid grid(low.data(), high.data(), s.rows.size(), rows_per_block);
  const std::uint32_t cells = grid.count();
  s.cells.resize(s.rows.size());
  s.cell_begin.assign(cells + 1, 0);
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const Point p = row_point(rows, s.rows[i]);
    s.cells[i] = grid.cell_of(p[0], p[1], p[2]);
    ++s.cell_begin[s.cells[i] + 1];
  }
  for (std::uint32_t c = 0; c < cells; ++c) s.cell_begin[c + 1] += s.cell_begin[c];
  s.order.resize(s.rows.size());
  {
    std::vector<std::uint32_t> at(s.cell_begin.begin(), s.cell_begin.end() - 1);
    for (std::size_t i = 0; i < s.rows.size(); ++i) s.order[at[s.cells[i]]++] = s.rows[i];
  }
  const std::span<const std::uint32_t> ordered(s.order);
  for (std::uint32_t c = 0; c < cells; ++c) {
    const std::uint32_t b = s.cell_begin[c], e = s.cell_begin[c + 1];
    // The next block's rows lie apart in the table (a few of each of its
    // lines): asked for now, they arrive while this block is searched.
    const std::uint32_t next_end = s.cell_begin[std::min(c + 2, cells)];
    for (std::uint32_t i = e; i < next_end; ++i) {
      __builtin_prefetch(rows.x.address(s.order[i]));
      __builtin_prefetch(rows.phase.address(s.order[i]));
    }
    if (b < e) block_distances(surface, search, rows, ordered.subspan(b, e - b), distances, s);
  }
}

std::vector<distance::Point> centroid_points(const SurfaceReconstruction& surface) {
  std::vector<distance::Point> points(surface.centroids.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    points[k] = tree_point(surface.centroids[k].corners[0]);
  }
  return points;
}

SurfaceReconstruction reconstruction(const SurfaceColumns& rows, const TableSurvey& survey,
                                     unsigned threads, bool plain = false) {
  check_fractions(survey);
  return reconstruct_surface(build_surface_lattice(rows, threads), rows, threads, plain);
}

double search_scale(const TableSurvey& survey, const SurfaceReconstruction& surface) {
  // Pieces lie within their cells, so the rows' coordinates bound theirs up to a cell.
  double scale = survey.largest;
  for (const SurfacePiece& piece : surface.pieces) {
    for (int i = 0; i < 3; ++i) {
      scale = std::max({scale, std::fabs(piece.low[i]), std::fabs(piece.high[i])});
    }
  }
  return scale;
}

}  // namespace

std::vector<double> surface_signed_distances(const SurfaceColumns& rows, unsigned threads,
                                             double max_distance) {
  std::vector<double> distances(rows.x.size());
  surface_signed_distances_into(rows, threads, max_distance, distances);
  return distances;
}

void surface_signed_distances_into(const SurfaceColumns& rows, unsigned threads,
                                   double max_distance, std::span<double> distances) {
  check_columns(rows);
  const TableSurvey survey = survey_table(rows, threads);
  const SurfaceReconstruction surface = reconstruction(rows, survey, threads);
  const double scale = search_scale(survey, surface);
  const PieceTree pieces_tree = build_piece_tree(surface.pieces, scale, threads);
  const distance::NearestTree centroids_tree(centroid_points(surface), static_cast<int>(threads));
  const FarLimit limit = far_limit(surface, max_distance, pieces_tree.margin);
  const std::vector<PieceBall> balls = piece_balls(surface.pieces);
  const FastSearch search{pieces_tree, centroids_tree, balls,
                          std::nextafter(limit.far, std::numeric_limits<double>::infinity())};
  const std::size_t n = rows.x.size();
  if (distances.size() != n) throw std::invalid_argument("surface distances: wrong count");
  // Chunks of a few planes of a grid, enough of them to share among the
  // threads, and at most 65,536 rows (4.7 MB of a nine-column table), whose
  // blocks then find their rows still in the cache (131,072 took a twentieth
  // longer at one thread).
  const std::size_t chunk =
      std::clamp<std::size_t>(n / (4 * std::max(threads, 1u)), 1 << 14, 1 << 16);
  parallel_chunks(n, n / chunk + 1, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    BlockScratch scratch;
                    block_distances_of_rows(surface, search, rows, begin, end, limit, distances,
                                            scratch);
                  });
}

std::vector<double> surface_signed_distances_plain(const SurfaceColumns& rows,
                                                   double max_distance) {
  check_columns(rows);
  const TableSurvey survey = survey_table(rows, 1);
  const SurfaceReconstruction surface = reconstruction(rows, survey, 1, true);
  // The margin of the trees, which the plain search does without, only
  // widens the rows it measures.
  const double margin = build_piece_tree(surface.pieces, search_scale(survey, surface)).margin;
  const FarLimit limit = far_limit(surface, max_distance, margin);
  std::vector<double> distances(rows.x.size());
  for (std::size_t r = 0; r < distances.size(); ++r) {
    distances[r] = plain_row_distance(surface, rows, r, limit);
  }
  return distances;
}

}  // namespace vof
