#pragma once

// What vof-profile is told on its command line (the names and texts are
// in profile_usage.h).

#include <optional>
#include <string>
#include <vector>

#include "vof_profile/profile_bins.h"
#include "vof_profile/profile_usage.h"
#include "vof_profile/table_layout.h"

namespace vof::profile {

struct Arguments {
  ProfileBins bins;
  std::optional<std::string> output;  // -o FILE; standard output without it
  TableFormat format = TableFormat::tsv;
  std::vector<std::string> inputs;  // never empty: "ensemble" without FILE
};

// Throws UsageError (status 2) for a command line that is not the usage
// line's, or bad edges.
Arguments parse_arguments(int argc, const char* const* argv);

}  // namespace vof::profile
