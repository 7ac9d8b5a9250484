#pragma once

// The two cut-offs: y_cutoff two thirds of the way up the range of y, and
// x_cutoff, the mean less half the population standard deviation of the x
// of the rows at or above y_cutoff whose phase is exactly 0. Interface
// vectors are taken only at or beyond x_cutoff.

#include <limits>
#include <span>

#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

inline constexpr double y_min_start = 123456789.0;
inline constexpr double y_max_start = -123456789.0;

struct YRange {
  double y_min;
  double y_max;
};

// The running extremes with their literal comparisons: y_min takes a y only
// when it is greater than it, y_max keeps its value only when it is greater
// than the y, so a NaN y becomes y_max until the next row replaces it.
YRange y_range_plain(std::span<const VectorRow> rows, int threads);
// The same extremes, from chunks folded on `threads` threads and joined in order.
YRange y_range(std::span<const VectorRow> rows, int threads);

// y_range in parts, for a caller that meets the rows a part at a time:
// the rows of each part folded in order into a fold of its own (on any
// thread), then the folds of consecutive parts joined in row order. y_range
// is made this way.
struct YRangeFold {
  double y_min = std::numeric_limits<double>::infinity();
  // The running maximum's fold: after a NaN y the maximum no longer depends
  // on what came before (`max_fixed`).
  bool max_fixed = false;
  double max = -std::numeric_limits<double>::infinity();
};
void fold_y_range(YRangeFold& fold, std::span<const VectorRow> rows);
YRange join_y_range_folds(std::span<const YRangeFold> folds);

// y_min / 3 + (y_max + y_max) / 3, in that order of operations.
double y_cutoff_of(YRange range);

// Whether a row enters the x cut-off estimate.
inline bool is_cutoff_sample(const VectorRow& row, double y_cutoff) {
  return row.y >= y_cutoff && row.phase == 0.0;
}

// The estimate from the rows in reading order; NaN (0 / 0) when no row is selected.
double find_x_cutoff_plain(std::span<const VectorRow> rows, double y_cutoff, int threads);
// The same estimate, the selection made on `threads` threads.
double find_x_cutoff(std::span<const VectorRow> rows, double y_cutoff, int threads);

}  // namespace vof::gapfinder
