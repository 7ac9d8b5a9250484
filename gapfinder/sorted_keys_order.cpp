#include "gapfinder/sorted_keys_order.h"

#include <algorithm>
#include <vector>

#include "common/equal_keys_order.h"

namespace vof::gapfinder {

namespace {

// A maximal run of at least two equal keys: [begin, end).
struct Run {
  std::int64_t begin;
  std::int64_t end;
};

class SortedOrder {
 public:
  SortedOrder(std::span<const double> keys, std::span<std::uint32_t> positions)
      : keys_(keys.data()), positions_(positions.data()) {
    const auto n = static_cast<std::int64_t>(keys.size());
    for (std::int64_t i = 0; i < n;) {
      std::int64_t end = i + 1;
      while (end < n && keys_[end] == keys_[i]) ++end;
      if (end - i >= 2) runs_.push_back({i, end});
      i = end;
    }
  }

  // The sort of [low, low + n), as the record sort's smaller-side loop runs it.
  void sort(std::int64_t low, std::int64_t n) {
    while (n >= 2 && holds_equal_keys(low, low + n)) {
      if (keys_[low] == keys_[low + n - 1]) {
        order_equal_keys(low, n);
        return;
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
      if (low_n < high_n) {
        sort(low, low_n);
        low += left;
        n = high_n;
      } else {
        sort(low + left, high_n);
        n = low_n;
      }
    }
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
  std::vector<Run> runs_;
  // Ranges of equal keys often come in one size; its order is kept.
  std::vector<std::uint32_t> equal_order_;
  std::vector<std::uint32_t> held_;
};

}  // namespace

void sorted_keys_order(std::span<const double> keys, std::span<std::uint32_t> positions) {
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<std::uint32_t>(i);
  SortedOrder(keys, positions).sort(0, static_cast<std::int64_t>(keys.size()));
}

}  // namespace vof::gapfinder
