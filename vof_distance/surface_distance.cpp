#include "vof_distance/surface_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "common/threads.h"
#include "common/tool_error.h"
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
  parallel_chunks(n, n / 4096 + 1, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    Hints hints;
                    for (std::size_t r = begin; r < end; ++r) {
                      distances[r] = row_distance(surface, search, rows, r, hints, limit);
                    }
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
