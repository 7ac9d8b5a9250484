#include "gapfinder/sorted_keys_order.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "common/equal_keys_order.h"
#include "common/threads.h"

namespace vof::gapfinder {

namespace {

// A maximal run of at least two equal keys: [begin, end).
struct Run {
  std::int64_t begin;
  std::int64_t end;
};

// A range [low, low + n) of the sort still to be done.
struct Range {
  std::int64_t low;
  std::int64_t n;
};

// The end of the run of keys equal to keys[i] (keys in order): a grid's
// runs are long, so the search strides ahead, doubling, and then bisects.
std::int64_t run_end(const double* keys, std::int64_t i, std::int64_t n) {
  const double key = keys[i];
  std::int64_t step = 1;
  std::int64_t known = i;  // keys[known] == key
  while (known + step < n && keys[known + step] == key) {
    known += step;
    step *= 2;
  }
  // keys[known] == key, and keys[known + step] differs (or lies past n).
  const double* first = keys + known + 1;
  const double* last = keys + std::min(known + step, n);
  return std::upper_bound(first, last, key) - keys;
}

std::vector<Run> equal_key_runs(const double* keys, std::int64_t n) {
  std::vector<Run> runs;
  for (std::int64_t i = 0; i < n;) {
    if (i + 1 < n && keys[i + 1] == keys[i]) {
      const std::int64_t end = run_end(keys, i, n);
      runs.push_back({i, end});
      i = end;
    } else {
      ++i;
    }
  }
  return runs;
}

// The record sort's steps on a range. The runs are shared; the rest is one
// sorter's own, so sorters on disjoint ranges work side by side.
class SortedOrder {
 public:
  SortedOrder(const double* keys, std::uint32_t* positions, const std::vector<Run>& runs)
      : keys_(keys), positions_(positions), runs_(runs) {}

  // The sort of [low, low + n), as the record sort's smaller-side loop runs it.
  void sort(std::int64_t low, std::int64_t n) {
    Range rest{low, n};
    while (auto sides = step(rest)) {
      const auto [smaller, larger] = *sides;
      sort(smaller.low, smaller.n);
      rest = larger;
    }
  }

  // One pass over `range`: none (nothing is left to do there) or the two
  // sides left to sort, the one the record sort takes first before the
  // other. Ranges of all-equal keys are finished at once.
  std::optional<std::pair<Range, Range>> step(Range range) {
    const auto [low, n] = range;
    if (n < 2 || !holds_equal_keys(low, low + n)) return std::nullopt;
    if (keys_[low] == keys_[low + n - 1]) {
      order_equal_keys(low, n);
      return std::nullopt;
    }
    const double pivot = keys_[low + n / 2];
    const double* first = keys_ + low;
    const std::int64_t a = std::lower_bound(first, first + n, pivot) - first;
    const std::int64_t b = std::upper_bound(first, first + n, pivot) - first - 1;
    std::reverse(positions_ + low + a, positions_ + low + b + 1);
    const std::int64_t exchanges = (b - a + 2) / 2;
    const std::int64_t low_n = b - exchanges + 1;
    const std::int64_t left = a + exchanges;
    const std::int64_t high_n = n - left;
    const Range low_side{low, low_n};
    const Range high_side{low + left, high_n};
    if (low_n < high_n) return std::pair{low_side, high_side};
    return std::pair{high_side, low_side};
  }

 private:
  // Whether two keys of [low, high) are equal: only then can a record move.
  bool holds_equal_keys(std::int64_t low, std::int64_t high) const {
    // The first run that ends past low + 1, the first that can hold two of
    // the range's records; a later one starts later still.
    const auto run = std::partition_point(runs_.begin(), runs_.end(),
                                          [low](const Run& r) { return r.end <= low + 1; });
    return run != runs_.end() && std::max(run->begin, low) + 1 < high;
  }

  void order_equal_keys(std::int64_t low, std::int64_t n) {
    const auto count = static_cast<std::uint32_t>(n);
    if (equal_order_.size() != count) equal_order_ = equal_keys_order(count);
    held_.assign(positions_ + low, positions_ + low + n);
    for (std::uint32_t i = 0; i < count; ++i) positions_[low + i] = held_[equal_order_[i]];
  }

  const double* keys_;
  std::uint32_t* positions_;
  const std::vector<Run>& runs_;
  // Ranges of equal keys often come in one size; its order is kept.
  std::vector<std::uint32_t> equal_order_;
  std::vector<std::uint32_t> held_;
};

// Positions numbered per work item, and ranges handed to each thread.
constexpr std::size_t positions_per_chunk = std::size_t{1} << 18;
constexpr std::size_t ranges_per_thread = 8;
// Ranges smaller than this are sorted where they are found.
constexpr std::int64_t smallest_shared_range = std::int64_t{1} << 14;

// The passes at the top of the sort, each on the largest range left,
// until there are enough ranges for the threads: the sides of a pass are
// disjoint, and every later pass stays within one of them.
std::vector<Range> split_for_threads(SortedOrder& order, std::int64_t n, int threads) {
  std::vector<Range> ranges{{0, n}};
  const std::size_t wanted = static_cast<std::size_t>(threads) * ranges_per_thread;
  std::vector<Range> done;  // too small to split further
  while (!ranges.empty() && ranges.size() + done.size() < wanted) {
    const auto largest =
        std::max_element(ranges.begin(), ranges.end(), [](Range a, Range b) { return a.n < b.n; });
    const Range range = *largest;
    ranges.erase(largest);
    if (range.n < smallest_shared_range) {
      done.push_back(range);
      continue;
    }
    if (const auto sides = order.step(range)) {
      ranges.push_back(sides->first);
      ranges.push_back(sides->second);
    }
  }
  ranges.insert(ranges.end(), done.begin(), done.end());
  return ranges;
}

}  // namespace

void sorted_keys_order(std::span<const double> keys, std::span<std::uint32_t> positions,
                       int threads) {
  const std::size_t n = keys.size();
  const std::size_t chunks = (n + positions_per_chunk - 1) / positions_per_chunk;
  parallel_chunks(n, chunks, threads, [&](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t i = begin; i < end; ++i) positions[i] = static_cast<std::uint32_t>(i);
  });
  const std::vector<Run> runs = equal_key_runs(keys.data(), static_cast<std::int64_t>(n));
  SortedOrder order(keys.data(), positions.data(), runs);
  if (threads <= 1) {
    order.sort(0, static_cast<std::int64_t>(n));
    return;
  }
  const std::vector<Range> ranges = split_for_threads(order, static_cast<std::int64_t>(n), threads);
  parallel_chunks(ranges.size(), ranges.size(), threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    SortedOrder own(keys.data(), positions.data(), runs);
                    for (std::size_t r = begin; r < end; ++r) own.sort(ranges[r].low, ranges[r].n);
                  });
}

}  // namespace vof::gapfinder
