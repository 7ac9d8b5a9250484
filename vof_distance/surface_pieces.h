#pragma once

// The reconstructed interface of a table: one piece per interface row (a
// row whose phase is neither -1 nor 1 nor NaN, at a finite position) whose
// fraction lies between 1e-9 and 1 - 1e-9, in table order, with what the
// distances need besides: each piece's centroid and its cell's size.

#include <cstdint>
#include <vector>

#include "vof_distance/surface_lattice.h"
#include "vof_distance/surface_piece.h"

namespace vof {

struct SurfaceReconstruction {
  std::vector<SurfacePiece> pieces;
  std::vector<SurfacePiece> centroids;  // each piece's centroid, as a point piece
  std::vector<double> sizes;            // each piece's cell's largest width
};

// The cell's widths: the lattice's along each axis with more than one line;
// along the others, what the weight (the cell's volume) leaves for them.
Point cell_widths(const SurfaceLattice& lattice, const LatticeIndex& at, double weight);

// `plain`: by the plain twins of the fast kernels (the same bits).
SurfaceReconstruction reconstruct_surface(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                          unsigned threads, bool plain = false);

}  // namespace vof
