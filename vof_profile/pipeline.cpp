/*
 * Feeds rows to one ProfileAccumulator and finishes it into a profile, from inputs as they are
 * read or from values in memory. The notes on the reading come before those on the profile.
 */
#include "vof_profile/pipeline.h"

#include <utility>

#include "vof_profile/ensemble_inputs.h"
#include "vof_profile/profile_accumulator.h"

namespace vof::profile {

ProfileRun profile_inputs(std::span<const std::string> inputs, const ProfileBins& bins,
                          int threads) {
  ProfileAccumulator accumulator(bins);
  ProfileRun result;
  result.end = read_ensemble_inputs(
      inputs, threads, [&](std::span<const double> values) { accumulator.add_rows(values); });
  result.notes = ensemble_messages(inputs, result.end);
  result.profile = accumulator.finish();
  for (std::string& note : profile_notes(bins, result.profile))
    result.notes.push_back(std::move(note));
  return result;
}

Profile profile_rows(std::span<const double> values, const ProfileBins& bins, int) {
  ProfileAccumulator accumulator(bins);
  // Cuts off an incomplete last row: 13 values become 13 / 5 * 5 = 10.
  accumulator.add_rows(values.first(values.size() / ensemble_columns * ensemble_columns));
  return accumulator.finish();
}

}  // namespace vof::profile
