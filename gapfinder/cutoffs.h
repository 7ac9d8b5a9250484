#pragma once

// The two cut-offs: y_cutoff two thirds of the way up the range of y, and
// x_cutoff, the mean less half the population standard deviation of the x
// of the rows at or above y_cutoff whose phase is exactly 0. Interface
// vectors are taken only at or beyond x_cutoff.

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "gapfinder/interface_rows.h"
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
// The same, written out again for the plain program.
double y_cutoff_of_plain(YRange range);

// Whether a row enters the x cut-off estimate.
inline bool is_cutoff_sample(const VectorRow& row, double y_cutoff) {
  return row.y >= y_cutoff && row.phase == 0.0;
}

// Whether a row can be a sample of the x cut-off, whatever y_cutoff is:
// every row that is_cutoff_sample takes has phase 0.
inline bool is_cutoff_candidate(const VectorRow& row) { return row.phase == 0.0; }

// The estimate from the rows in reading order; NaN (0 / 0) when no row is selected.
double find_x_cutoff_plain(std::span<const VectorRow> rows, double y_cutoff, int threads);
// The same estimate, the selection made on `threads` threads.
double find_x_cutoff(std::span<const VectorRow> rows, double y_cutoff, int threads);

// What the estimate needs of a candidate row (one of phase 0): its x, and
// its y to compare with y_cutoff.
struct CutoffCandidate {
  double x;
  double y;
};

// The estimate from the candidate rows of a table in reading order: the
// same bits as find_x_cutoff over the table.
double x_cutoff_of_candidates(std::span<const CutoffCandidate> candidates, double y_cutoff);

// Both cut-offs in parts, for a caller that meets the rows a part at a
// time and would rather not pass over the whole table again: each part's
// y fold and its candidates in order, unless the part holds more than
// `most` candidates (then the x cut-off is taken from the whole table).
struct CutoffFold {
  YRangeFold y_range;
  // Folded alongside, for what the run says about its selection.
  InterfaceRows interface_rows;
  std::vector<CutoffCandidate> candidates;
  bool too_many = false;
};
void fold_cutoff_rows(CutoffFold& fold, std::span<const VectorRow> rows, std::size_t most);

struct Cutoffs {
  double y_cutoff;
  double x_cutoff;
};
// The cut-offs of the table `rows`, from the folds of its consecutive parts
// in row order; the same bits as y_range and find_x_cutoff over `rows`.
// The interface rows of the folds, joined in row order.
InterfaceRows interface_rows_of_folds(std::span<const CutoffFold> folds);

Cutoffs cutoffs_from_folds(std::span<const CutoffFold> folds, std::span<const VectorRow> rows,
                           int threads);

}  // namespace vof::gapfinder
