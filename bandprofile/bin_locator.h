#pragma once

// The placing rule as a lookup. Every test of the rule has the form
// "bound <= d" (d >= lower) or its negation (upper > d), so once the bounds
// are sorted, which tests pass depends only on how many bounds are <= d.
// That count takes five steps of a search without branches, and a table,
// built once from the tests themselves, gives the bin for it on each side
// of zero: a few instructions per row instead of 26 comparisons.

#include <array>
#include <cmath>
#include <cstdint>

#include "bandprofile/bins.h"

namespace vof::bandprofile {

class BinLocator {
 public:
  explicit BinLocator(const BinBounds& bounds);

  // The same bin as place_distance_index(d, bounds): 0 to bin_total - 1,
  // or bin_total for no bin.
  int index(double d) const {
    int below = 0;  // bounds <= d, found by halving steps
    for (int step = search_span / 2; step > 0; step /= 2) {
      // A product rather than a choice, so no branch guesses at the data.
      below += step * static_cast<int>(sorted_[below + step - 1] <= d);
    }
    return table_[side_of(d)][below];
  }

 private:
  static constexpr int bound_count = 2 * bin_total;
  static constexpr int search_span = 32;  // a power of two above bound_count

  enum Side { negative, zero, positive, not_a_number, side_count };

  // Branch-free: d < 0, d == 0 (either sign), d > 0, or NaN.
  static int side_of(double d) {
    return 2 * static_cast<int>(d > 0.0) + static_cast<int>(d == 0.0) +
           3 * static_cast<int>(std::isnan(d));
  }

  // The bounds that are numbers, ascending, then NaN up to search_span - 1
  // entries: "NaN <= d" never holds, so the search never passes them.
  std::array<double, search_span - 1> sorted_{};
  // The bin for each side and count of bounds <= d.
  std::array<std::array<std::int8_t, bound_count + 1>, side_count> table_{};
};

}  // namespace vof::bandprofile
