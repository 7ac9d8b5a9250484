#include "vof_profile/profile_accumulator.h"

#include <algorithm>
#include <array>

namespace vof::profile {

ProfileAccumulator::ProfileAccumulator(const ProfileBins& bins)
    : bins_(bins), placer_(bins), sums_(bins.count() + 1) {}

void ProfileAccumulator::add_rows(std::span<const double> values) {
  constexpr std::size_t batch = 256;
  std::array<std::size_t, batch> bins;
  const std::size_t outside = placer_.count();
  const double* row = values.data();
  for (std::size_t left = values.size() / ensemble_columns; left > 0;) {
    const std::size_t n = std::min(left, batch);
    // The bins of a batch first, in a loop of their own: no step of it
    // waits on another.
    std::size_t changes = 0;
    for (std::size_t r = 0; r < n; ++r) {
      const double d = row[r * ensemble_columns + 4];
      bins[r] = placer_.index(d);
      below_ += placer_.below(d);
      above_ += placer_.above(d);
      nan_distance_ += d != d;
      changes += r > 0 && bins[r] != bins[r - 1];
    }
    if (changes * 8 > n) {
      // Bins that change from row to row (an ensemble in no order): every
      // row is folded, those outside into the spare slot, with no branch on
      // where they go.
      for (std::size_t r = 0; r < n; ++r) {
        const double* x = row + r * ensemble_columns;
        fold_member(sums_[bins[r]], x[0], x[1], x[2], x[3]);
      }
    } else {
      // Runs of one bin (an ensemble ordered by distance): runs outside are
      // only counted, the others folded with their sums held in registers.
      for (std::size_t r = 0; r < n;) {
        const std::size_t b = bins[r];
        std::size_t end = r + 1;
        while (end < n && bins[end] == b) ++end;
        if (b == outside) {
          sums_[b].rows += static_cast<std::int64_t>(end - r);
        } else {
          BinSums sums = sums_[b];
          for (; r < end; ++r) {
            const double* x = row + r * ensemble_columns;
            fold_member(sums, x[0], x[1], x[2], x[3]);
          }
          sums_[b] = sums;
        }
        r = end;
      }
    }
    row += n * ensemble_columns;
    left -= n;
    rows_ += static_cast<std::int64_t>(n);
  }
}

Profile ProfileAccumulator::finish() const {
  OutsideCounts outside;
  outside.nan_distance = nan_distance_;
  if (placer_.fixed()) {
    outside.between = sums_.back().rows - nan_distance_;
  } else {
    outside.below = below_;
    outside.above = above_;
  }
  return finish_profile(bins_, std::span(sums_).first(placer_.count()), rows_, outside);
}

}  // namespace vof::profile
