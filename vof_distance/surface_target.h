#pragma once

// The distances of `--to surface`: each row's signed distance to the
// interface reconstructed from the volume fractions in the phase column.

#include <vector>

#include "vof_distance/distance_table.h"

namespace vof::distance {

// One value per row, in table order; throws ToolError when the table's
// interface rows carry no fraction.
std::vector<double> surface_target_distances(const DistanceTable& table, int threads);

}  // namespace vof::distance
