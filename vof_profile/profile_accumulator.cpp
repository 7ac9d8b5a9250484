#include "vof_profile/profile_accumulator.h"

#include <array>

namespace vof::profile {

ProfileAccumulator::ProfileAccumulator(const ProfileBins& bins)
    : bins_(bins), placer_(bins), sums_(bins.count()) {}

void ProfileAccumulator::add_rows(std::span<const double> values) {
  const std::size_t rows = values.size() / ensemble_columns;
  const std::size_t outside = placer_.count();
  const double* row = values.data();
  // Where the rows of one bin come in runs (an ensemble ordered by
  // distance), the run's sums stay in registers: the same additions in the
  // same order, without a store and a load between one and the next.
  std::size_t r = 0;
  while (r < rows) {
    const std::size_t b = placer_.index(row[4]);
    if (b == outside) {
      outside_.count(placer_.why_outside(row[4]));
      ++r;
      row += ensemble_columns;
      continue;
    }
    BinSums sums = sums_[b];
    do {
      fold_member(sums, row[0], row[1], row[2], row[3]);
      ++r;
      row += ensemble_columns;
    } while (r < rows && placer_.index(row[4]) == b);
    sums_[b] = sums;
  }
  rows_ += static_cast<std::int64_t>(rows);
}

Profile ProfileAccumulator::finish() const { return finish_profile(bins_, sums_, rows_, outside_); }

Profile profile_plain(const ProfileBins& bins, std::span<const double> values) {
  const std::size_t count = bins.count();
  const BinPlacer why(bins);
  std::vector<std::vector<std::array<double, 4>>> members(count);
  OutsideCounts outside;
  std::int64_t rows = 0;
  for (std::size_t r = 0; r + ensemble_columns <= values.size(); r += ensemble_columns) {
    ++rows;
    const std::size_t b = place_plain(bins, values[r + 4]);
    if (b == count) {
      outside.count(why.why_outside(values[r + 4]));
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
