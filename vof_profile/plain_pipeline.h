#pragma once

// The plain form of pipeline.h, built only from the plain stages: the
// inputs read whole and joined, one value at a time; each row placed bin
// after bin; each bin's members gathered, then folded.

#include <span>
#include <string>

#include "vof_profile/profile.h"
#include "vof_profile/profile_bins.h"

namespace vof::profile {

// The plain form of profile_inputs.
ProfileRun profile_inputs_plain(std::span<const std::string> inputs, const ProfileBins& bins);

}  // namespace vof::profile
