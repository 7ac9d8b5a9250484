#pragma once

// The two cut-offs: y_cutoff two thirds of the way up the range of y, and
// x_cutoff, the mean less half the population standard deviation of the x
// of the rows at or above y_cutoff whose phase is exactly 0. Interface
// vectors are taken only at or beyond x_cutoff.

#include <atomic>
#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "gapfinder/interface_rows.h"
#include "gapfinder/plain_row.h"
#include "gapfinder/table_row.h"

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
YRange y_range_plain(std::span<const PlainRow> rows, int threads);
// The same extremes, from chunks folded on `threads` threads and joined in order.
YRange y_range(std::span<const TableRow> rows, int threads);

// y_range in parts (fold_cutoff_rows keeps one in each CutoffFold): the
// rows of each part folded in order into a fold of its own (on any
// thread), then the folds of consecutive parts joined in row order. y_range
// is made this way.
struct YRangeFold {
  double y_min = std::numeric_limits<double>::infinity();
  // The running maximum's fold: after a NaN y the maximum no longer depends
  // on what came before (`max_fixed`).
  bool max_fixed = false;
  double max = -std::numeric_limits<double>::infinity();
};

// y_min / 3 + (y_max + y_max) / 3, in that order of operations.
double y_cutoff_of(YRange range);

// Whether a row enters the x cut-off estimate.
inline bool is_cutoff_sample(const TableRow& row, double y_cutoff) {
  return row.y >= y_cutoff && is_cutoff_candidate(row);
}

// The estimate from the rows in reading order; NaN (0 / 0) when no row is selected.
double find_x_cutoff_plain(std::span<const PlainRow> rows, double y_cutoff, int threads);
// The same estimate, the selection made on `threads` threads.
double find_x_cutoff(std::span<const TableRow> rows, double y_cutoff, int threads);

// What the estimate needs of a candidate row (one of phase 0): its x, and
// its y to compare with y_cutoff.
struct CutoffCandidate {
  double x;
  double y;
};

// The fused step that the reading makes: both cut-offs in parts, for a
// caller that meets the rows a part at a time and would rather not pass
// over the whole table again: each part's y fold and its candidates in
// order, unless the part holds more than `most` candidates (then the x
// cut-off is taken from the whole table).
struct CutoffFold {
  YRangeFold y_range;
  // Folded alongside, for what the run says about its selection.
  InterfaceRows interface_rows;
  std::vector<CutoffCandidate> candidates;
  bool too_many = false;
};
void fold_cutoff_rows(CutoffFold& fold, std::span<const TableRow> rows, std::size_t most);

// The folds of the parts that placing threads hand over, in any order and
// on any thread: for the whole table once every part is folded.
class CutoffFolds {
 public:
  // The rows the table holds so far: the candidates kept stay below one in
  // sixteen of them, beyond which the x cut-off takes the whole table.
  void rows_asked(std::size_t rows);
  // Folds rows [first_row, end_row) of `rows`, just placed.
  void fold(std::span<const TableRow> rows, std::size_t first_row, std::size_t end_row);
  // The folds in row order if they cover the rows [0, rows) exactly.
  std::optional<std::vector<CutoffFold>> in_row_order(std::size_t rows);

 private:
  struct Part {
    std::size_t first_row;
    std::size_t end_row;
    CutoffFold fold;
  };
  std::mutex mutex_;
  std::vector<Part> parts_;
  std::size_t most_candidates_ = 0;
  std::size_t candidates_ = 0;
  std::atomic<bool> too_many_ = false;
};

// The stage's result: the two cut-offs, the range of y the first comes
// from, and the interface rows for the word on the selection.
struct Cutoffs {
  YRange y_range;
  double y_cutoff;
  double x_cutoff;
  InterfaceRows interface_rows;
};

// The stage's entry point: the cut-offs of the table `rows`, from the
// folds of its consecutive parts in row order when the reading made them
// (no pass over the table unless a part held too many candidates), else
// from passes over the table on `threads` threads. The same bits either way.
Cutoffs find_cutoffs(std::span<const TableRow> rows,
                     const std::optional<std::vector<CutoffFold>>& folds, int threads);
// The plain twin: the literal loops over the table in reading order.
Cutoffs find_cutoffs_plain(std::span<const PlainRow> rows, int threads);

}  // namespace vof::gapfinder
