/*
 * Computes a profile from rows in memory in two passes. The first puts each row's four values in
 * its bin's list or counts why it is outside; the second folds each list, in ensemble order, into
 * that bin's sums.
 */
#include "vof_profile/profile_accumulator_plain.h"

#include <array>
#include <cstdint>
#include <vector>

#include "vof_profile/bin_placer_plain.h"
#include "vof_profile/profile_sums.h"

namespace vof::profile {

Profile profile_plain(const ProfileBins& bins, std::span<const double> values) {
  const std::size_t count = bins.count();
  std::vector<std::vector<std::array<double, 4>>> members(count);
  OutsideCounts outside;
  std::int64_t rows = 0;
  // An incomplete last row is left out: 12 values give rows at 0 and 5 only.
  for (std::size_t r = 0; r + ensemble_columns <= values.size(); r += ensemble_columns) {
    ++rows;
    const std::size_t b = place_plain(bins, values[r + 4]);
    if (b == count) {
      outside.count(why_outside_plain(bins, values[r + 4]));
      continue;
    }
    members[b].push_back({values[r], values[r + 1], values[r + 2], values[r + 3]});
  }
  std::vector<BinSums> sums(count);
  for (std::size_t b = 0; b < count; ++b) {
    for (const auto& m : members[b]) fold_member(sums[b], m[0], m[1], m[2], m[3]);
  }
  return finish_profile(bins, sums, rows, outside);
}

}  // namespace vof::profile
