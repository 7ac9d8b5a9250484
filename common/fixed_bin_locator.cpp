#include "common/fixed_bin_locator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vof {

namespace {

// Where a value stands among the sorted ones: "value <= d" holds exactly
// when more than `rank` values are <= d. Equal values are all passed or all
// not, so the place of the first of them serves. A NaN compares false with
// everything.
struct RankedValue {
  bool is_number = false;
  int rank = 0;

  // value <= d, for `below` values <= d.
  bool at_or_below(int below) const { return is_number && below > rank; }
  // value > d.
  bool above(int below) const { return is_number && below <= rank; }
};

}  // namespace

BinLocator::BinLocator(const BinBounds& bounds) {
  constexpr double least_positive = std::numeric_limits<double>::denorm_min();
  std::array<double, value_count> sorted;
  int numbers = 0;
  for (int b = 0; b < bin_total; ++b) {
    for (double bound : {bounds.lower[b], bounds.upper[b]}) {
      if (!std::isnan(bound)) sorted[numbers++] = bound;
    }
  }
  sorted[numbers++] = 0.0;
  sorted[numbers++] = least_positive;
  std::sort(sorted.begin(), sorted.begin() + numbers);
  // NaNs after the numbers, never <= d: they leave the count alone, as the
  // NaN bounds they stand for leave their tests false.
  std::fill(sorted.begin() + numbers, sorted.end(), std::numeric_limits<double>::quiet_NaN());
  for (int i = 0; i < pair_count; ++i) pairs_[i] = Pair{sorted[2 * i], sorted[2 * i + 1]};

  // lower_bound over the numbers only: the NaNs at the end are unordered.
  std::array<RankedValue, bin_total> lower, upper;
  auto rank = [&](double value) -> RankedValue {
    if (std::isnan(value)) return {};
    return {true,
            static_cast<int>(std::lower_bound(sorted.begin(), sorted.begin() + numbers, value) -
                             sorted.begin())};
  };
  for (int b = 0; b < bin_total; ++b) {
    lower[b] = rank(bounds.lower[b]);
    upper[b] = rank(bounds.upper[b]);
  }
  const RankedValue zero = rank(0.0);
  const RankedValue positive = rank(least_positive);

  // The rule's order of trying on the side d is on, lower <= d < upper
  // deciding; below every value (or NaN) nothing holds.
  auto first_holding = [&](int first, int last, int below) {
    for (int b = first; b < last; ++b) {
      if (lower[b].at_or_below(below) && upper[b].above(below)) return b;
    }
    return bin_total;
  };
  for (int below = 0; below <= value_count; ++below) {
    int bin = bin_total;
    if (below > 0) {
      if (zero.above(below)) {
        bin = first_holding(0, zero_bin, below);
      } else if (positive.above(below)) {
        bin = zero_bin;
      } else {
        bin = first_holding(first_positive_bin, bin_total, below);
      }
    }
    table_[below] = static_cast<std::int8_t>(bin);
  }
}

// The fast placing's bounds, formed once; the plain test forms them anew.
BinBounds bin_bounds(const BinTable& centres, double reach) {
  BinBounds bounds;
  for (int b = 0; b < bin_total; ++b) {
    bounds.lower[b] = centres[b] - reach;
    bounds.upper[b] = centres[b] + reach;
  }
  return bounds;
}

}  // namespace vof
