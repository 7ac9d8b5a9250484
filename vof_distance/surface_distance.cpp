#include "vof_distance/surface_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <string>

#include "common/threads.h"
#include "common/tool_error.h"
#include "vof_distance/block_grid.h"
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

// A table whose interface rows are all marked 0 (the defined method's
// marker) holds no fractions to reconstruct a surface from.
void check_fractions(const SurfaceColumns& rows, unsigned threads) {
  const std::size_t n = rows.phase.size();
  const std::size_t chunks = n / 65536 + 1;
  std::vector<std::size_t> zeros(chunks, 0);
  std::vector<char> fractions(chunks, 0);
  parallel_chunks(n, chunks, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                    for (std::size_t r = begin; r < end; ++r) {
                      const double phase = rows.phase[r];
                      if (std::isnan(phase) || phase == 1.0 || phase == -1.0) continue;
                      if (phase != 0.0) fractions[chunk] = 1;
                      ++zeros[chunk];
                    }
                  });
  if (std::find(fractions.begin(), fractions.end(), 1) != fractions.end()) return;
  const std::size_t interface = std::accumulate(zeros.begin(), zeros.end(), std::size_t{0});
  if (interface > 0) {
    throw ToolError("the " + std::to_string(interface) +
                    " interface rows carry no volume fraction (every one has phase 0); the "
                    "distance to the reconstructed interface needs 2f - 1 in the phase column, "
                    "as vof-import --interface-phase signed writes it");
  }
}

// The largest coordinate magnitude: the distances' rounding grows with it.
double coordinate_scale(const SurfaceColumns& rows, unsigned threads) {
  const std::size_t n = rows.x.size();
  const std::size_t chunks = n / 65536 + 1;
  std::vector<double> largest(chunks, 0.0);
  parallel_chunks(n, chunks, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                    for (std::size_t r = begin; r < end; ++r) {
                      for (const double c : {rows.x[r], rows.y[r], rows.z[r]}) {
                        if (std::isfinite(c))
                          largest[chunk] = std::max(largest[chunk], std::fabs(c));
                      }
                    }
                  });
  return *std::max_element(largest.begin(), largest.end());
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

// The tree searches, or (plain) a look at every piece.
// `reach_cap`: a squared distance beyond which the nearest centroid need
// not be found (see FarLimit).
struct TreeSearch {
  const PieceTree& pieces_tree;
  const PieceTree& centroids_tree;
  double nearest_piece(const SurfaceReconstruction& s, const Point& p, std::uint32_t& hint) const {
    return nearest_distance_squared(pieces_tree, s.pieces, p, hint);
  }
  double nearest_centroid(const SurfaceReconstruction& s, const Point& p, std::uint32_t& hint,
                          double reach_cap) const {
    return nearest_distance_squared(centroids_tree, s.centroids, p, hint, reach_cap);
  }
};

struct PlainSearch {
  double nearest_piece(const SurfaceReconstruction& s, const Point& p, std::uint32_t& hint) const {
    return nearest_distance_squared_plain(s.pieces, p, hint);
  }
  double nearest_centroid(const SurfaceReconstruction& s, const Point& p, std::uint32_t& hint,
                          double /*reach_cap*/) const {
    return nearest_distance_squared_plain(s.centroids, p, hint);
  }
};

// The rows the caller needs no distance for: a row whose nearest centroid
// lies beyond `far` (squared) is farther than max_distance from every
// piece, since a piece's points lie within its box's diagonal of its
// centroid; the margins (relative 1e-9 and four of the trees' rounding
// margins) exceed every rounding of the distances. The centroid search
// stops at `search_cap`, two margins beyond `far`, so that every result up
// to `far` is the full search's.
struct FarLimit {
  double far = std::numeric_limits<double>::infinity();
  double search_cap = std::numeric_limits<double>::infinity();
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
  const double cap = far + 2 * margin;
  if (!(cap * cap < std::numeric_limits<double>::infinity())) return limit;
  limit.far = far * far;
  limit.search_cap = cap * cap * (1 + 1e-9);
  return limit;
}

// The nearest centroid of the row before: a start for the next search.
struct Hints {
  std::uint32_t centroid = no_piece;
};

template <typename Search>
double row_distance(const SurfaceReconstruction& surface, const Search& search,
                    const SurfaceColumns& rows, std::size_t r, Hints& hints,
                    const FarLimit& limit) {
  const Point p{rows.x[r], rows.y[r], rows.z[r]};
  const double phase = rows.phase[r];
  if (std::isnan(phase) || std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  double d = std::numeric_limits<double>::infinity();
  if (!surface.pieces.empty() && std::isfinite(p[0]) && std::isfinite(p[1]) &&
      std::isfinite(p[2])) {
    const double centroid_d2 =
        search.nearest_centroid(surface, p, hints.centroid, limit.search_cap);
    const double reach = std::sqrt(centroid_d2);
    const std::uint32_t cell = hints.centroid;
    if (!(centroid_d2 <= limit.far)) {
      // Farther than the caller looks: infinity by the side.
    } else if (reach <= exact_reach_in_cells * surface.sizes[cell]) {
      // The nearest centroid's piece is near the nearest piece, or is it.
      std::uint32_t nearest = cell;
      d = std::sqrt(search.nearest_piece(surface, p, nearest));
    } else {
      d = std::sqrt(piece_distance_squared(surface.pieces[cell], p));
    }
  }
  return signed_by_phase(d, phase);
}

// The rows of a chunk are searched a block at a time: the rows of a cell
// of a grid over their box (about rows_per_block to a cell) share one walk
// of each tree, gathering the pieces that can be nearest to any of them
// (those within a bound that the piece nearest the block's centre proves);
// each row then measures those alone. Every piece left out is farther than
// the bound, margins and all, so each row gets the piece and the bits its
// own search gives.
constexpr double rows_per_block = 125;
// Pieces beyond which a block's rows are searched one by one instead (rows
// in no spatial order, a block's bound far larger than its size).
constexpr std::size_t block_piece_limit = 4096;

struct Block {
  Point low{}, high{}, centre{};
  double radius = 0;  // at least the distance from the centre to any row
};

Point row_point(const SurfaceColumns& rows, std::uint32_t r) {
  return {rows.x[r], rows.y[r], rows.z[r]};
}

Block block_of(const SurfaceColumns& rows, std::span<const std::uint32_t> members) {
  Block b;
  b.low = b.high = row_point(rows, members[0]);
  for (const std::uint32_t r : members) {
    const Point p = row_point(rows, r);
    for (int a = 0; a < 3; ++a) {
      b.low[a] = std::min(b.low[a], p[a]);
      b.high[a] = std::max(b.high[a], p[a]);
    }
  }
  double sum = 0;
  for (int a = 0; a < 3; ++a) {
    b.centre[a] = b.low[a] / 2 + b.high[a] / 2;
    const double half = std::max(b.high[a] - b.centre[a], b.centre[a] - b.low[a]);
    sum += half * half;
  }
  b.radius = std::sqrt(sum) * (1 + 1e-9);
  return b;
}

// At least the distance from the block's centre to p.
double offset(const Block& block, const Point& p) {
  double sum = 0;
  for (int a = 0; a < 3; ++a) sum += (p[a] - block.centre[a]) * (p[a] - block.centre[a]);
  return std::sqrt(sum) * (1 + 1e-9);
}

// A distance bound widened past every rounding of the distances compared with it.
double widened(double distance, double margin) { return distance * (1 + 1e-9) + 4 * margin; }

struct BlockScratch {
  std::vector<std::uint32_t> rows, cells, order, cell_begin, exact, gathered;
  Candidates candidates;
  std::vector<double> centroid_d2;
  std::vector<std::uint32_t> nearest_centroid;
};

// The distances of the rows `members` (finite coordinates, a phase that is
// not NaN, a surface with pieces), as row_distance with the tree search
// gives them.
void block_distances(const SurfaceReconstruction& surface, const TreeSearch& search,
                     const SurfaceColumns& rows, std::span<const std::uint32_t> members,
                     const FarLimit& limit, std::span<double> distances, BlockScratch& s) {
  const double margin = search.centroids_tree.margin;
  const auto row_by_row = [&] {
    Hints hints;
    for (const std::uint32_t r : members) {
      distances[r] = row_distance(surface, search, rows, r, hints, limit);
    }
  };
  const Block block = block_of(rows, members);
  // The nearest centroid of the centre, or proof that every row is farther than the caller looks.
  const double far = std::sqrt(limit.far);
  double centre_cap = std::numeric_limits<double>::infinity();
  if (far < std::numeric_limits<double>::infinity()) {
    const double cap = widened(far + block.radius, margin) + 4 * margin;
    centre_cap = cap * cap * (1 + 1e-9);
  }
  std::uint32_t centre_nearest = no_piece;
  const double centre_d2 = nearest_distance_squared(search.centroids_tree, surface.centroids,
                                                    block.centre, centre_nearest, centre_cap);
  if (!(centre_d2 < std::numeric_limits<double>::infinity())) {
    if (!(centre_cap < std::numeric_limits<double>::infinity())) return row_by_row();
    for (const std::uint32_t r : members) {
      distances[r] = signed_by_phase(std::numeric_limits<double>::infinity(), rows.phase[r]);
    }
    return;
  }
  const double reach = widened(std::min(std::sqrt(centre_d2) + block.radius, far), margin);
  if (!gather_pieces(search.centroids_tree, surface.centroids, block.low, block.high,
                     reach * reach * (1 + 1e-9), block_piece_limit, s.gathered)) {
    return row_by_row();
  }
  order_candidates(s.gathered, surface.centroids, block.centre, s.candidates);
  s.exact.clear();
  s.centroid_d2.resize(members.size());
  s.nearest_centroid.resize(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::uint32_t r = members[i];
    const Point p = row_point(rows, r);
    std::uint32_t cell = centre_nearest;
    const double d2 = nearest_point_among(s.candidates, margin, p, offset(block, p), cell,
                                          piece_distance_squared(surface.centroids[cell], p));
    s.centroid_d2[i] = d2;
    s.nearest_centroid[i] = cell;
    double d = std::numeric_limits<double>::infinity();
    if (!(d2 <= limit.far)) {
      // Farther than the caller looks: infinity by the side.
    } else if (std::sqrt(d2) <= exact_reach_in_cells * surface.sizes[cell]) {
      s.exact.push_back(static_cast<std::uint32_t>(i));
      continue;
    } else {
      d = std::sqrt(piece_distance_squared(surface.pieces[cell], p));
    }
    distances[r] = signed_by_phase(d, rows.phase[r]);
  }
  if (s.exact.empty()) return;
  // The rows that get the nearest of all pieces, a block of their own.
  std::vector<std::uint32_t>& exact_rows = s.order;
  exact_rows.clear();
  for (const std::uint32_t i : s.exact) exact_rows.push_back(members[i]);
  const Block near = block_of(rows, exact_rows);
  std::uint32_t piece_nearest = centre_nearest;
  const double piece_d2 =
      nearest_distance_squared(search.pieces_tree, surface.pieces, near.centre, piece_nearest);
  const double piece_reach = widened(std::sqrt(piece_d2) + near.radius, margin);
  const bool gathered =
      piece_d2 < std::numeric_limits<double>::infinity() &&
      gather_pieces(search.pieces_tree, surface.pieces, near.low, near.high,
                    piece_reach * piece_reach * (1 + 1e-9), block_piece_limit, s.gathered);
  if (gathered) order_candidates(s.gathered, surface.pieces, near.centre, s.candidates);
  for (const std::uint32_t i : s.exact) {
    const std::uint32_t r = members[i];
    const Point p = row_point(rows, r);
    std::uint32_t nearest = s.nearest_centroid[i];
    const double d2 =
        gathered ? nearest_among(s.candidates, surface.pieces, margin, p, offset(near, p), nearest)
                 : search.nearest_piece(surface, p, nearest);
    distances[r] = signed_by_phase(std::sqrt(d2), rows.phase[r]);
  }
}

// The rows [begin, end) by blocks (see above).
void block_distances_of_rows(const SurfaceReconstruction& surface, const TreeSearch& search,
                             const SurfaceColumns& rows, std::size_t begin, std::size_t end,
                             const FarLimit& limit, std::span<double> distances, BlockScratch& s) {
  s.rows.clear();
  Point low{}, high{};
  Hints hints;
  for (std::size_t r = begin; r < end; ++r) {
    const Point p = row_point(rows, static_cast<std::uint32_t>(r));
    if (surface.pieces.empty() || std::isnan(rows.phase[r]) || !std::isfinite(p[0]) ||
        !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      distances[r] = row_distance(surface, search, rows, r, hints, limit);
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
  std::vector<std::uint32_t> order(s.rows.size());
  {
    std::vector<std::uint32_t> at(s.cell_begin.begin(), s.cell_begin.end() - 1);
    for (std::size_t i = 0; i < s.rows.size(); ++i) order[at[s.cells[i]]++] = s.rows[i];
  }
  const std::span<const std::uint32_t> ordered(order);
  for (std::uint32_t c = 0; c < cells; ++c) {
    const std::uint32_t b = s.cell_begin[c], e = s.cell_begin[c + 1];
    if (b < e)
      block_distances(surface, search, rows, ordered.subspan(b, e - b), limit, distances, s);
  }
}

SurfaceReconstruction reconstruction(const SurfaceColumns& rows, unsigned threads) {
  check_columns(rows);
  check_fractions(rows, threads);
  return reconstruct_surface(build_surface_lattice(rows, threads), rows, threads);
}

double search_scale(const SurfaceColumns& rows, const SurfaceReconstruction& surface,
                    unsigned threads) {
  // Pieces lie within their cells, so the rows' coordinates bound theirs up to a cell.
  double scale = coordinate_scale(rows, threads);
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
  const SurfaceReconstruction surface = reconstruction(rows, threads);
  const double scale = search_scale(rows, surface, threads);
  const PieceTree pieces_tree = build_piece_tree(surface.pieces, scale);
  const PieceTree centroids_tree = build_piece_tree(surface.centroids, scale);
  const FarLimit limit = far_limit(surface, max_distance, centroids_tree.margin);
  const TreeSearch search{pieces_tree, centroids_tree};
  const std::size_t n = rows.x.size();
  std::vector<double> distances(n);
  // Chunks of a few planes of a grid, enough of them to share among the threads.
  const std::size_t chunk =
      std::clamp<std::size_t>(n / (4 * std::max(threads, 1u)), 1 << 14, 1 << 17);
  parallel_chunks(n, n / chunk + 1, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    BlockScratch scratch;
                    block_distances_of_rows(surface, search, rows, begin, end, limit, distances,
                                            scratch);
                  });
  return distances;
}

std::vector<double> surface_signed_distances_plain(const SurfaceColumns& rows,
                                                   double max_distance) {
  const SurfaceReconstruction surface = reconstruction(rows, 1);
  // The margin of the trees, which the plain search does without, only
  // widens the rows it measures.
  const double margin = build_piece_tree(surface.pieces, search_scale(rows, surface, 1)).margin;
  const FarLimit limit = far_limit(surface, max_distance, margin);
  std::vector<double> distances(rows.x.size());
  Hints hints;
  for (std::size_t r = 0; r < distances.size(); ++r) {
    distances[r] = row_distance(surface, PlainSearch{}, rows, r, hints, limit);
  }
  return distances;
}

}  // namespace vof
