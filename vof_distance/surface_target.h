#pragma once

// The distances of `--to surface`: each row's signed distance to the
// interface reconstructed from the volume fractions in the phase column.

#include <limits>
#include <vector>

#include "vof_distance/distance_table.h"

namespace vof::distance {

// One value per row, in table order; throws ToolError when the table's
// interface rows carry no fraction. With a finite max_distance, the rows
// beyond it get +-inf by their side (surface_distance.h).
std::vector<double> surface_target_distances(
    const DistanceTable& table, int threads,
    double max_distance = std::numeric_limits<double>::infinity());

}  // namespace vof::distance
