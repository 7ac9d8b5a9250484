#pragma once

// Stage 2, placing, the plain form: the rule of profile_bins.h as written.

#include <cstddef>

#include "vof_profile/profile_bins.h"

namespace vof::profile {

// The plain form of BinPlacer::index: the rule as written, bin after bin
// (place_distance_plain for the fixed bins).
std::size_t place_plain(const ProfileBins& bins, double d);

// Why a row that place_plain put outside is outside.
Outside why_outside_plain(const ProfileBins& bins, double d);

}  // namespace vof::profile
