#include "gapfinder/cutoffs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/threads.h"

namespace vof::gapfinder {

namespace {

// Rows per chunk of the parallel passes: large enough that a chunk's
// bookkeeping costs nothing next to its rows.
constexpr std::size_t rows_per_chunk = 1 << 16;

std::size_t chunk_count(std::size_t rows) { return (rows + rows_per_chunk - 1) / rows_per_chunk; }

// One step of each running extreme, exactly as the literal loop makes it.
void lower_min(double& y_min, double y) {
  if (y_min > y) y_min = y;
}
void raise_max(double& y_max, double y) {
  if (y_max > y) return;
  y_max = y;
}

// Mean less half the population standard deviation of the samples, summed in order.
double estimate_from_samples(std::span<const double> samples) {
  double sum = 0.0;
  for (const double x : samples) sum += x;
  const double n = static_cast<double>(samples.size());
  const double mean = sum / n;
  double squared_deviations = 0.0;
  for (const double x : samples) {
    const double d = x - mean;
    squared_deviations += d * d;
  }
  const double deviation = std::pow(squared_deviations / n, 0.5);
  return mean - deviation / 2.0;
}

// The minimum folds like any minimum: +inf changes nothing, and the first
// of equal values stays in each part as in the whole. What a part does to
// the running maximum: after a NaN y the maximum is that NaN, whatever came
// before, so a part holding a NaN fixes the result; a part without one keeps
// an incoming value above its own maximum and otherwise gives its maximum
// (the last of equal values).
void fold_y_range(YRangeFold& fold, std::span<const TableRow> rows) {
  for (const TableRow& row : rows) {
    lower_min(fold.y_min, row.y);
    if (std::isnan(row.y)) fold.max_fixed = true;
    raise_max(fold.max, row.y);
  }
}

YRange join_y_range_folds(std::span<const YRangeFold> folds) {
  YRange range{y_min_start, y_max_start};
  for (const YRangeFold& fold : folds) {
    lower_min(range.y_min, fold.y_min);
    if (fold.max_fixed) {
      range.y_max = fold.max;
    } else {
      raise_max(range.y_max, fold.max);
    }
  }
  return range;
}

}  // namespace

YRange y_range(std::span<const TableRow> rows, int threads) {
  const std::size_t chunks = chunk_count(rows.size());
  std::vector<YRangeFold> folds(chunks);
  parallel_chunks(rows.size(), chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t c) {
                    fold_y_range(folds[c], rows.subspan(begin, end - begin));
                  });
  return join_y_range_folds(folds);
}

double y_cutoff_of(YRange range) {
  const double q = range.y_min / 3;
  const double p = (range.y_max + range.y_max) / 3;
  return p + q;
}

double find_x_cutoff(std::span<const TableRow> rows, double y_cutoff, int threads) {
  const std::size_t chunks = chunk_count(rows.size());
  std::vector<std::vector<double>> chunk_samples(chunks);
  parallel_chunks(rows.size(), chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t c) {
                    for (std::size_t i = begin; i < end; ++i) {
                      if (is_cutoff_sample(rows[i], y_cutoff))
                        chunk_samples[c].push_back(rows[i].x);
                    }
                  });
  std::size_t total = 0;
  for (const auto& part : chunk_samples) total += part.size();
  std::vector<double> samples;
  samples.reserve(total);
  for (const auto& part : chunk_samples) samples.insert(samples.end(), part.begin(), part.end());
  return estimate_from_samples(samples);
}

void fold_cutoff_rows(CutoffFold& fold, std::span<const TableRow> rows, std::size_t most) {
  fold_y_range(fold.y_range, rows);
  fold_interface_rows(fold.interface_rows, rows);
  if (fold.too_many) return;
  for (const TableRow& row : rows) {
    if (!is_cutoff_candidate(row)) continue;
    if (fold.candidates.size() == most) {
      fold.too_many = true;
      fold.candidates = {};
      return;
    }
    fold.candidates.push_back({row.x, row.y});
  }
}

// A table holding more rows of phase 0 than one in this many (among those
// asked for so far) gives the x cut-off the whole table instead of those
// rows alone.
constexpr std::size_t candidate_ratio = 16;

void CutoffFolds::rows_asked(std::size_t rows) {
  const std::lock_guard lock(mutex_);
  most_candidates_ = rows / candidate_ratio;
}

void CutoffFolds::fold(std::span<const TableRow> rows, std::size_t first_row, std::size_t end_row) {
  CutoffFold fold;
  const bool keep = !too_many_.load(std::memory_order_relaxed);
  fold_cutoff_rows(fold, rows.subspan(first_row, end_row - first_row),
                   keep ? std::numeric_limits<std::size_t>::max() : 0);
  const std::lock_guard lock(mutex_);
  candidates_ += fold.candidates.size();
  if (fold.too_many || candidates_ > most_candidates_) too_many_ = true;
  parts_.push_back({first_row, end_row, std::move(fold)});
}

std::optional<std::vector<CutoffFold>> CutoffFolds::in_row_order(std::size_t rows) {
  std::sort(parts_.begin(), parts_.end(),
            [](const Part& a, const Part& b) { return a.first_row < b.first_row; });
  std::vector<CutoffFold> folds;
  folds.reserve(parts_.size());
  std::size_t next = 0;
  for (Part& part : parts_) {
    if (part.first_row != next) return std::nullopt;
    next = part.end_row;
    folds.push_back(std::move(part.fold));
    if (too_many_) {
      folds.back().too_many = true;
      folds.back().candidates = {};
    }
  }
  if (next != rows) return std::nullopt;
  return folds;
}

namespace {

// The x of each candidate that is a sample (is_cutoff_sample: its phase is
// 0 already), in order, after those in `samples`.
void add_samples(std::span<const CutoffCandidate> candidates, double y_cutoff,
                 std::vector<double>& samples) {
  for (const CutoffCandidate& c : candidates) {
    if (c.y >= y_cutoff) samples.push_back(c.x);
  }
}

InterfaceRows interface_rows(std::span<const TableRow> rows, int threads) {
  const std::size_t chunks = chunk_count(rows.size());
  std::vector<InterfaceRows> folds(chunks);
  parallel_chunks(rows.size(), chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t c) {
                    fold_interface_rows(folds[c], rows.subspan(begin, end - begin));
                  });
  InterfaceRows all;
  for (const InterfaceRows& fold : folds) join_interface_rows(all, fold);
  return all;
}

// The cut-offs from the folds of the table's consecutive parts in row
// order; the same bits as the passes over `rows`.
Cutoffs cutoffs_from_folds(std::span<const CutoffFold> folds, std::span<const TableRow> rows,
                           int threads) {
  std::vector<YRangeFold> y_folds;
  y_folds.reserve(folds.size());
  bool too_many = false;
  Cutoffs cutoffs{};
  for (const CutoffFold& fold : folds) {
    y_folds.push_back(fold.y_range);
    too_many |= fold.too_many;
    join_interface_rows(cutoffs.interface_rows, fold.interface_rows);
  }
  cutoffs.y_range = join_y_range_folds(y_folds);
  cutoffs.y_cutoff = y_cutoff_of(cutoffs.y_range);
  if (too_many) {
    cutoffs.x_cutoff = find_x_cutoff(rows, cutoffs.y_cutoff, threads);
    return cutoffs;
  }
  // The samples straight from the parts' candidates, in row order.
  std::vector<double> samples;
  for (const CutoffFold& fold : folds) add_samples(fold.candidates, cutoffs.y_cutoff, samples);
  cutoffs.x_cutoff = estimate_from_samples(samples);
  return cutoffs;
}

}  // namespace

Cutoffs find_cutoffs(std::span<const TableRow> rows,
                     const std::optional<std::vector<CutoffFold>>& folds, int threads) {
  if (folds) return cutoffs_from_folds(*folds, rows, threads);
  Cutoffs cutoffs{};
  cutoffs.y_range = y_range(rows, threads);
  cutoffs.y_cutoff = y_cutoff_of(cutoffs.y_range);
  cutoffs.x_cutoff = find_x_cutoff(rows, cutoffs.y_cutoff, threads);
  cutoffs.interface_rows = interface_rows(rows, threads);
  return cutoffs;
}

}  // namespace vof::gapfinder
