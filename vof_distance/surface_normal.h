#pragma once

// The direction of an interface cell's fraction gradient, pointing into the
// +1 side. Where the columns of seven cells across the interface, along the
// axis the gradient mostly follows, start full and end empty (or the other
// way round), the heights of the +1 phase in the cell's and its four side
// neighbours' columns give the slopes of the interface: exact for a plane
// and second order for a curved one. Elsewhere, the 3 x 3 x 3 weighted
// differences of the fractions give it (a thin film, a small drop), or,
// in a cell at the grid's edge, the plane fitted to the neighbours'
// fractions (surface_fit.h). Beyond the grid's edge the fractions carry on
// unchanged; a neighbour missing inside it counts as having the cell's own
// fraction.

#include <optional>

#include "vof_distance/surface_lattice.h"
#include "vof_distance/surface_piece.h"

namespace vof {

// The fraction of the +1 phase of a row's phase value, in [0, 1].
double phase_fraction(double phase);

// From the weighted differences alone, each neighbour looked up where it
// is used (the plain twin of difference_gradient).
Point difference_gradient_plain(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                const LatticeIndex& at, double fraction);

// The same bits; a cell inside a dense lattice (every neighbour within
// it) reads its 26 neighbours' fractions once, straight from the lattice.
Point difference_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                          const LatticeIndex& at, double fraction);

// From the heights of the columns along the axis `rough` (the differences'
// gradient) follows most, else along the next; nullopt where none can be taken.
std::optional<Point> column_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                     const LatticeIndex& at, const Point& rough);

// From the heights, or from the differences where the heights cannot be
// taken; `plain`: the differences by their plain twin.
Point interface_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                         const LatticeIndex& at, double fraction, bool plain = false);

}  // namespace vof
