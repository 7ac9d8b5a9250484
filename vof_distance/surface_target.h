#pragma once

// The distances of `--to surface`: each row's signed distance to the
// interface reconstructed from the volume fractions in the phase column.

#include <span>

#include "vof_distance/distance_table.h"

namespace vof::distance {

// One value per row, in table order, into `distances` (one per row);
// throws ToolError when the table's interface rows carry no fraction. With
// a finite max_distance, the rows beyond it get +-inf by their side
// (surface_distance.h).
void surface_target_distances(const DistanceTable& table, int threads, double max_distance,
                              std::span<double> distances);

}  // namespace vof::distance
