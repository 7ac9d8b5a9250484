#pragma once

// The rows the distance file shows, in its order: those with
// max_distance >= |distance| (a row at exactly max_distance is shown, a NaN
// distance never is), in ascending order of the signed distance, rows of
// equal distance in table order (a stable sort; -0 and 0 are equal). Each
// is the pair (distance, row).

#include <cmath>
#include <span>
#include <vector>

#include "common/record_sort.h"

namespace vof::distance {

inline bool is_near(double distance, double max_distance) {
  return max_distance >= std::abs(distance);
}

// std::stable_sort of the near rows taken in table order.
std::vector<KeyIndex> near_order_plain(std::span<const double> distance, double max_distance);

// The same pairs, sorted by (distance, row) on `threads` threads: put in
// buckets by ranges of distance, each bucket sorted on its own. The rows
// make every pair distinct, so that order is the one order of the pairs,
// whatever the buckets.
std::vector<KeyIndex> near_order(std::span<const double> distance, double max_distance,
                                 int threads);

}  // namespace vof::distance
