#pragma once

// An interface cell's normal where the heights cannot be taken: the
// direction whose plane, cutting the cell's own fraction, best matches the
// fractions it leaves in the neighbouring cells present (least squares),
// found by a pattern search that starts from the differences' direction.
// Exact for a plane wherever the cell has neighbours on its side of the
// grid's edge, where the differences are skewed by the missing ones.

#include "vof_distance/surface_lattice.h"
#include "vof_distance/surface_piece.h"

namespace vof {

// `rough` when the cell or its neighbours have no known widths, or too few
// neighbours are present.
Point fitted_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                      const LatticeIndex& at, double fraction, const Point& rough);

}  // namespace vof
