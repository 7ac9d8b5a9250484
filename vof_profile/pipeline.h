#pragma once

// vof-profile's stages in order, written once: the inputs read as one
// ensemble with every row placed and folded as it arrives, then the
// statistics and what the user is told. The program runs it over files,
// the Python module (python/profile_calls.cpp) over rows in memory.

#include <span>
#include <string>

#include "vof_profile/profile.h"
#include "vof_profile/profile_bins.h"

namespace vof::profile {

// The pipeline over files: reads `inputs` as one ensemble, placing and
// folding every row as it arrives. Throws ToolError when an input cannot
// be read or yields no row because it starts with text.
ProfileRun profile_inputs(std::span<const std::string> inputs, const ProfileBins& bins,
                          int threads);

// The same pipeline over rows held in memory (ensemble_columns values each).
Profile profile_rows(std::span<const double> values, const ProfileBins& bins, int threads);

}  // namespace vof::profile
