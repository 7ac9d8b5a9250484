/*
 * Turns the table's rows into interface pieces in two parallel passes. The first picks the rows
 * that hold a cut and finds their widths and gradients, each chunk filling its own list; the lists
 * are joined in chunk order. The second builds the geometry, writing each piece, centroid and size
 * at the same index of three arrays. That shared index is what ties the arrays together, so they
 * must stay equally long and in the same order.
 */
#include "vof_distance/surface_pieces.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/threads.h"
#include "vof_distance/surface_normal.h"

namespace vof {

namespace {

// A phase beyond the ends, such as 1.2, passes here, but its fraction is clamped to 1 and cut_cell
// then drops it.
bool interface_row(const SurfaceColumns& rows, std::size_t r) {
  return lattice_member(rows, r) && rows.phase[r] != 1.0 && rows.phase[r] != -1.0;
}

// A cell this close to full or empty holds no piece: its plane would lie
// within a thousandth of a width of a corner, and where its neighbours are
// full (or empty) as well, a rounding of theirs is no interface at all.
constexpr double least_cut_fraction = 1e-9;

// An interface cell with a piece.
struct CutCell {
  std::uint32_t row;
  double fraction;
  Point widths;
  double size;  // the largest width; 0 when a width is unknown
  Point gradient;
};

LatticeIndex lattice_index(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                           std::size_t r) {
  // line_of gives -1 for a coordinate that is no line, and cell_widths indexes without a check, so
  // only rows that passed interface_row should come here.
  return {line_of(lattice, 0, rows.x[r]), line_of(lattice, 1, rows.y[r]),
          line_of(lattice, 2, rows.z[r])};
}

std::optional<CutCell> cut_cell(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                std::size_t r, bool plain) {
  if (!interface_row(rows, r)) return std::nullopt;
  CutCell cell{static_cast<std::uint32_t>(r), phase_fraction(rows.phase[r]), {}, 0.0, {}};
  if (!(cell.fraction > least_cut_fraction && cell.fraction < 1.0 - least_cut_fraction)) {
    return std::nullopt;
  }
  const LatticeIndex at = lattice_index(lattice, rows, r);
  cell.widths = cell_widths(lattice, at, rows.weight[r]);
  for (const double w : cell.widths) {
    if (!(w > 0.0 && std::isfinite(w))) return cell;  // no box: the piece is the centre
    cell.size = std::max(cell.size, w);
  }
  // Reached only with three positive, finite widths, which the scaling in cut_piece needs. A cell
  // returned earlier keeps its zero gradient.
  cell.gradient = interface_gradient(lattice, rows, at, cell.fraction, plain);
  return cell;
}

SurfacePiece piece_of_cell(const SurfaceColumns& rows, const CutCell& cell) {
  const Point centre{rows.x[cell.row], rows.y[cell.row], rows.z[cell.row]};
  if (cell.size == 0.0) return point_piece(centre);
  return cut_piece(centre, cell.widths, cell.gradient, cell.fraction);
}

// The plain mean of the corners, not the centre of area. The count is at least 1, as both ways of
// making a piece ensure.
Point centroid(const SurfacePiece& piece) {
  Point sum{};
  for (int c = 0; c < piece.count; ++c) {
    for (int i = 0; i < 3; ++i) sum[i] += piece.corners[c][i];
  }
  for (double& s : sum) s /= piece.count;
  return sum;
}

}  // namespace

Point cell_widths(const SurfaceLattice& lattice, const LatticeIndex& at, double weight) {
  Point widths{};
  double known = 1.0;
  int missing = 0;
  for (int axis = 0; axis < 3; ++axis) {
    widths[axis] = lattice.widths[axis][static_cast<std::size_t>(at[axis])];
    if (std::isnan(widths[axis])) {
      ++missing;
    } else {
      known *= widths[axis];
    }
  }
  if (missing > 0) {
    // The unknown widths are taken as equal, so that the product of all three is the weight. With
    // weight 6 and one known width of 1.5, the other two become sqrt(4) = 2; with none known,
    // weight 8 gives 2 each. A negative weight gives a negative width or NaN, which cut_cell
    // answers with the centre alone.
    const double rest = missing == 1   ? weight / known
                        : missing == 2 ? std::sqrt(weight / known)
                                       : std::cbrt(weight);
    for (double& w : widths) {
      if (std::isnan(w)) w = rest;
    }
  }
  return widths;
}

SurfaceReconstruction reconstruct_surface(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                          unsigned threads, bool plain) {
  const std::size_t n = rows.x.size();
  // The chunk count follows from the rows alone, not from the threads: 10000 rows make 3 chunks,
  // and an empty table still makes one.
  const std::size_t chunks = n / 4096 + 1;
  // One list per chunk lets the workers append without a lock.
  std::vector<std::vector<CutCell>> found(chunks);
  parallel_chunks(n, chunks, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                    for (std::size_t r = begin; r < end; ++r) {
                      if (auto cell = cut_cell(lattice, rows, r, plain))
                        found[chunk].push_back(*cell);
                    }
                  });
  std::vector<CutCell> cells;
  for (const auto& part : found) cells.insert(cells.end(), part.begin(), part.end());
  const std::size_t count = cells.size();
  SurfaceReconstruction surface;
  // Sized before the pass, so that workers write to separate elements and nothing is reallocated
  // under them.
  surface.pieces.resize(count);
  surface.centroids.resize(count);
  surface.sizes.resize(count);
  parallel_chunks(count, count / 1024 + 1, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t k = begin; k < end; ++k) {
                      surface.pieces[k] = piece_of_cell(rows, cells[k]);
                      // Kept as a piece of one corner, a centroid can go through
                      // piece_distance_squared like any other piece.
                      surface.centroids[k] = point_piece(centroid(surface.pieces[k]));
                      surface.sizes[k] = cells[k].size;
                    }
                  });
  return surface;
}

}  // namespace vof
