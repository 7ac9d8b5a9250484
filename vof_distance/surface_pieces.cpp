#include "vof_distance/surface_pieces.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/threads.h"
#include "vof_distance/surface_normal.h"

namespace vof {

namespace {

bool interface_row(const SurfaceColumns& rows, std::size_t r) {
  return lattice_member(rows, r) && rows.phase[r] != 1.0 && rows.phase[r] != -1.0;
}

struct OwnedPiece {
  SurfacePiece piece;
  double size;
  std::uint32_t row;
};

LatticeIndex lattice_index(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                           std::size_t r) {
  return {line_of(lattice, 0, rows.x[r]), line_of(lattice, 1, rows.y[r]),
          line_of(lattice, 2, rows.z[r])};
}

std::optional<OwnedPiece> piece_of_row(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                       std::size_t r) {
  if (!interface_row(rows, r)) return std::nullopt;
  const double f = phase_fraction(rows.phase[r]);
  if (!(f > 0.0 && f < 1.0)) return std::nullopt;
  const Point centre{rows.x[r], rows.y[r], rows.z[r]};
  const LatticeIndex at = lattice_index(lattice, rows, r);
  const Point widths = cell_widths(lattice, at, rows.weight[r]);
  const auto row = static_cast<std::uint32_t>(r);
  double size = 0.0;
  for (const double w : widths) {
    if (!(w > 0.0 && std::isfinite(w))) return OwnedPiece{point_piece(centre), 0.0, row};
    size = std::max(size, w);
  }
  return OwnedPiece{cut_piece(centre, widths, interface_gradient(lattice, rows, at, f), f), size,
                    row};
}

Point centroid(const SurfacePiece& piece) {
  Point sum{};
  for (int c = 0; c < piece.count; ++c) {
    for (int i = 0; i < 3; ++i) sum[i] += piece.corners[c][i];
  }
  for (double& s : sum) s /= piece.count;
  return sum;
}

// The pieces of the cell of `piece` and of its lattice neighbours.
std::vector<std::uint32_t> pieces_around(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                         const std::vector<std::uint32_t>& owners,
                                         std::uint32_t piece) {
  std::vector<std::uint32_t> found{piece};
  const LatticeIndex at = lattice_index(lattice, rows, owners[piece]);
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0 && dz == 0) continue;
        const std::uint32_t row = row_at(lattice, {at[0] + dx, at[1] + dy, at[2] + dz});
        const auto owner = std::lower_bound(owners.begin(), owners.end(), row);
        if (row == no_row || owner == owners.end() || *owner != row) continue;
        found.push_back(static_cast<std::uint32_t>(owner - owners.begin()));
      }
    }
  }
  std::sort(found.begin() + 1, found.end());
  return found;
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
                                          unsigned threads) {
  const std::size_t n = rows.x.size();
  const std::size_t chunks = n / 4096 + 1;
  std::vector<std::vector<OwnedPiece>> found(chunks);
  parallel_chunks(n, chunks, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                    for (std::size_t r = begin; r < end; ++r) {
                      if (auto piece = piece_of_row(lattice, rows, r)) {
                        found[chunk].push_back(*piece);
                      }
                    }
                  });
  SurfaceReconstruction surface;
  std::vector<std::uint32_t> owners;
  for (const auto& part : found) {
    for (const OwnedPiece& owned : part) {
      surface.pieces.push_back(owned.piece);
      surface.centroids.push_back(point_piece(centroid(owned.piece)));
      surface.sizes.push_back(owned.size);
      owners.push_back(owned.row);
    }
  }
  const std::size_t count = surface.pieces.size();
  const std::size_t piece_chunks = count / 1024 + 1;
  std::vector<std::vector<std::uint32_t>> lists(count);
  parallel_chunks(count, piece_chunks, static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t k = begin; k < end; ++k) {
                      lists[k] =
                          pieces_around(lattice, rows, owners, static_cast<std::uint32_t>(k));
                    }
                  });
  surface.around_start.push_back(0);
  for (const auto& list : lists) {
    surface.around.insert(surface.around.end(), list.begin(), list.end());
    surface.around_start.push_back(static_cast<std::uint32_t>(surface.around.size()));
  }
  return surface;
}

}  // namespace vof
