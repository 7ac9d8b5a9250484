#pragma once

// The stages of one vof-profile run: the arguments, the reading of the
// inputs as one ensemble with the rows placed and folded as they arrive,
// the statistics, the table. profile_inputs and profile_rows are the one
// pipeline that the program and the Python module run.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vof_profile/ensemble_inputs.h"
#include "vof_profile/profile.h"
#include "vof_profile/profile_bins.h"
#include "vof_profile/profile_table.h"
#include "vof_profile/profile_usage.h"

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

// A profile and what its reading tells the user.
struct ProfileRun {
  Profile profile;
  EnsembleEnd end;
  std::vector<std::string> notes;  // for standard error, in order
};

// The pipeline over files: reads `inputs` as one ensemble, placing and
// folding every row as it arrives. Throws ToolError when an input cannot
// be read or yields no row because it starts with text.
ProfileRun profile_inputs(std::span<const std::string> inputs, const ProfileBins& bins,
                          int threads);

// The same pipeline over rows held in memory (ensemble_columns values each).
Profile profile_rows(std::span<const double> values, const ProfileBins& bins, int threads);

// The plain form of profile_inputs.
ProfileRun profile_inputs_plain(std::span<const std::string> inputs, const ProfileBins& bins);

// The whole run; returns the exit status. `plain` runs the plain stages.
int run(int argc, const char* const* argv, bool plain = false);

}  // namespace vof::profile
