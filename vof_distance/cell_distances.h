#pragma once

// Each row's signed distance to the nearest interface vector, measured
// between cell centres in three dimensions: pow(d2, 0.5) times the row's
// phase, d2 the smallest of ((dx * dx) + (dy * dy)) + (dz * dz) over all
// interface vectors (dx the row's x less the vector's), the arithmetic of
// gapfinder.out's distances. So an interface vector is at distance 0 from
// itself (times its phase), a row of NaN phase gets NaN, and with no
// interface vector (or none at a finite distance) d2 is +inf and the
// distance +-inf by the phase.

#include <span>

#include "vof_distance/distance_table.h"
#include "vof_distance/interface_points.h"

namespace vof::distance {

// Every row against every interface vector, one row after the other, with
// the C library's pow.
void cell_signed_distances_plain(const DistanceTable& table, const InterfaceSelection& vectors,
                                 int threads, std::span<double> distance);

// The same bits through a kd-tree of the interface vectors, the rows spread
// over `threads` threads; each row's value depends only on the row and the
// vectors.
void cell_signed_distances(const DistanceTable& table, const InterfaceSelection& vectors,
                           int threads, std::span<double> distance);

// The same bits for every row with max_distance >= |distance| (the rows of
// the distance file); every other row gets +-inf by its phase (NaN for a
// NaN phase), found without looking for its nearest vector: a search that
// stops at the squared distance beyond which no row is near is far
// cheaper, and most rows of a field lie far from the interface.
void near_cell_signed_distances(const DistanceTable& table, const InterfaceSelection& vectors,
                                double max_distance, int threads, std::span<double> distance);

}  // namespace vof::distance
