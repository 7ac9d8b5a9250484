#include "bandprofile/bin_locator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vof::bandprofile {

namespace {

// Where a bound stands among the sorted bounds: "bound <= d" holds exactly
// when more than `rank` bounds are <= d. Equal bounds are all passed or all
// not, so the place of the first of them serves. A NaN bound compares false
// with everything.
struct RankedBound {
  bool is_number = false;
  int rank = 0;

  // bound <= d, for `below` bounds <= d.
  bool at_or_below(int below) const { return is_number && below > rank; }
  // bound > d.
  bool above(int below) const { return is_number && below <= rank; }
};

RankedBound rank_of(double bound, const double* sorted, int count) {
  if (std::isnan(bound)) return {};
  return {true, static_cast<int>(std::lower_bound(sorted, sorted + count, bound) - sorted)};
}

}  // namespace

BinLocator::BinLocator(const BinBounds& bounds) {
  sorted_.fill(std::numeric_limits<double>::quiet_NaN());
  int count = 0;
  for (int b = 0; b < bin_total; ++b) {
    for (double bound : {bounds.lower[b], bounds.upper[b]}) {
      if (!std::isnan(bound)) sorted_[count++] = bound;
    }
  }
  std::sort(sorted_.begin(), sorted_.begin() + count);

  std::array<RankedBound, bin_total> lower, upper;
  for (int b = 0; b < bin_total; ++b) {
    lower[b] = rank_of(bounds.lower[b], sorted_.data(), count);
    upper[b] = rank_of(bounds.upper[b], sorted_.data(), count);
  }
  // The rule's order of trying on each side, lower <= d < upper deciding.
  auto first_holding = [&](int first, int last, int below) {
    for (int b = first; b < last; ++b) {
      if (lower[b].at_or_below(below) && upper[b].above(below)) return static_cast<std::int8_t>(b);
    }
    return static_cast<std::int8_t>(bin_total);
  };
  for (int below = 0; below <= bound_count; ++below) {
    table_[negative][below] = first_holding(0, zero_bin, below);
    table_[zero][below] = static_cast<std::int8_t>(zero_bin);
    table_[positive][below] = first_holding(first_positive_bin, bin_total, below);
    table_[not_a_number][below] = static_cast<std::int8_t>(bin_total);
  }
}

}  // namespace vof::bandprofile
