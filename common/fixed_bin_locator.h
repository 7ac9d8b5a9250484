#pragma once

// The placing rule as a lookup. Every test of the rule has the form
// "x <= d" (d >= lower) or its negation (upper > d), and so has the choice
// of side: d < 0 is "not 0 <= d", and d > 0 is "the least positive double
// <= d" (no number lies between them). So which tests pass depends only on
// how many of these values are <= d, the lowest ones always being those: a
// table, built once from the tests themselves over the sorted values, gives
// the bin for each count. The count takes 14 comparisons of two values
// each, side by side, with no branch and no chain of dependent steps. A NaN
// d passes nothing, and nor does a d below every bound: neither has a bin.

#include <array>
#include <cstdint>

#include "common/fixed_bins.h"

namespace vof {

class BinLocator {
 public:
  explicit BinLocator(const BinBounds& bounds);

  // The bin place_distance(d, bounds) gives, with bin_total for no_bin.
  int index(double d) const { return table_[count_at_or_below(d)]; }

  // How many of the values are <= d (a NaN bound never is).
  int count_at_or_below(double d) const {
    // Two running counts, so the additions do not wait on one another.
    const Pair at = {d, d};
    Counts even = {0, 0};
    Counts odd = {0, 0};
    for (int i = 0; i < pair_count; i += 2) {
      even += pairs_[i] <= at;  // -1 in each lane that holds
      odd += pairs_[i + 1] <= at;
    }
    const Counts sum = even + odd;
    return -static_cast<int>(sum[0] + sum[1]);
  }

 private:
  // The 26 bounds, then 0 and the least positive double.
  static constexpr int value_count = 2 * bin_total + 2;
  static constexpr int pair_count = value_count / 2;
  static_assert(pair_count % 2 == 0, "the count runs over the pairs two at a time");

  using Pair = double __attribute__((vector_size(16)));
  using Counts = decltype(Pair{} <= Pair{});

  // The values, numbers ascending then NaNs, two by two.
  std::array<Pair, pair_count> pairs_{};
  // The bin for each count of values <= d.
  std::array<std::int8_t, value_count + 1> table_{};
};

}  // namespace vof
