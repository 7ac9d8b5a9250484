/*
 * Gathers the values of all inputs in one vector and computes the profile from it afterwards. The
 * notes on the reading come before those on the profile.
 */
#include "vof_profile/plain_pipeline.h"

#include <utility>
#include <vector>

#include "vof_profile/ensemble_inputs_plain.h"
#include "vof_profile/profile_accumulator_plain.h"

namespace vof::profile {

ProfileRun profile_inputs_plain(std::span<const std::string> inputs, const ProfileBins& bins) {
  std::vector<double> values;
  ProfileRun result;
  result.end = read_ensemble_inputs_plain(inputs, [&](std::span<const double> row) {
    values.insert(values.end(), row.begin(), row.end());
  });
  // Throws before any profile is computed when text preceded the first complete row.
  result.notes = ensemble_messages(inputs, result.end);
  result.profile = profile_plain(bins, values);
  for (std::string& note : profile_notes(bins, result.profile))
    result.notes.push_back(std::move(note));
  return result;
}

}  // namespace vof::profile
