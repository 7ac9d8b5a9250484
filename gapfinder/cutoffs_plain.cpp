// The plain forms of the two cut-offs, each the literal loop over the table
// in reading order; nothing here is shared with the folded forms they check.

#include <cmath>
#include <vector>

#include "gapfinder/cutoffs.h"

namespace vof::gapfinder {

YRange y_range_plain(std::span<const PlainRow> rows, int /*threads*/) {
  YRange range{y_min_start, y_max_start};
  for (const PlainRow& row : rows) {
    if (range.y_min > row.y) range.y_min = row.y;
    if (!(range.y_max > row.y)) range.y_max = row.y;
  }
  return range;
}

namespace {

double y_cutoff_of_plain(YRange range) {
  const double q = range.y_min / 3;
  const double p = (range.y_max + range.y_max) / 3;
  return p + q;
}

}  // namespace

double find_x_cutoff_plain(std::span<const PlainRow> rows, double y_cutoff, int /*threads*/) {
  std::vector<double> samples;
  for (const PlainRow& row : rows) {
    if (row.y >= y_cutoff && row.phase == 0.0) samples.push_back(row.x);
  }
  double sum = 0.0;
  for (const double x : samples) sum += x;
  const double n = static_cast<double>(samples.size());
  const double mean = sum / n;
  double squared_deviations = 0.0;
  for (const double x : samples) {
    const double d = x - mean;
    squared_deviations += d * d;
  }
  return mean - std::pow(squared_deviations / n, 0.5) / 2.0;
}

Cutoffs find_cutoffs_plain(std::span<const PlainRow> rows, int threads) {
  Cutoffs cutoffs{};
  cutoffs.y_range = y_range_plain(rows, threads);
  cutoffs.y_cutoff = y_cutoff_of_plain(cutoffs.y_range);
  cutoffs.x_cutoff = find_x_cutoff_plain(rows, cutoffs.y_cutoff, threads);
  fold_interface_rows(cutoffs.interface_rows, rows);
  return cutoffs;
}

}  // namespace vof::gapfinder
