#pragma once

// The plain twin of surface_signed_distances: the same reconstruction and
// the same rule for each row, with every search a look at every piece, on
// one thread. For the tests.

#include <limits>
#include <vector>

#include "vof_distance/surface_distance.h"

namespace vof {

std::vector<double> surface_signed_distances_plain(
    const SurfaceColumns& rows, double max_distance = std::numeric_limits<double>::infinity());

}  // namespace vof
