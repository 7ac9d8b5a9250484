/*
 * Sorts (distance, position) pairs with the record quicksort's partitions, but drops a range as
 * soon as no key in it is near. The constructor fills the pairs from the rows and hands them to
 * sort_near_keys, which gives sub-ranges to threads while they are large and leaves smaller ones
 * to sort_near_serial. The threads work in the one array without locks, since the two sides of a
 * split share no record.
 */
#include "gapfinder/near_order.h"

#include <cmath>
#include <system_error>
#include <thread>

#include "common/threads.h"
#include "gapfinder/huge_pages.h"

namespace vof::gapfinder {

namespace {

constexpr std::size_t pairs_per_chunk = 1 << 16;

// The test of the distance file: a NaN key is never near.
bool holds_near_key(const KeyIndex* pairs, std::int64_t n, double max_distance) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (max_distance >= std::abs(pairs[i].key)) return true;
  }
  return false;
}

struct Split {
  KeyIndex* low;
  std::int64_t low_n;
  KeyIndex* high;
  std::int64_t high_n;
};

Split split(KeyIndex* first, std::int64_t n) {
  const Partition p = partition_records(first, n, key_of_key_index);
  // Records strictly between p.right and p.left join neither side and stay where they are: with n
  // = 10, right = 3 and left = 5, low has 4 records, high has 5, and index 4 is left alone.
  return {first, p.right + 1, first + p.left, n - p.left};
}

// One thread: the smaller side first, the larger one in the loop, so the
// depth stays near log2(n).
void sort_near_serial(KeyIndex* first, std::int64_t n, double max_distance) {
  while (n >= 2 && holds_near_key(first, n, max_distance)) {
    const Split s = split(first, n);
    if (s.low_n < s.high_n) {
      sort_near_serial(s.low, s.low_n, max_distance);
      first = s.high;
      n = s.high_n;
    } else {
      sort_near_serial(s.high, s.high_n, max_distance);
      n = s.low_n;
    }
  }
}

}  // namespace

void sort_near_keys(KeyIndex* first, std::int64_t n, double max_distance, int spare_threads) {
  while (n >= 2 && holds_near_key(first, n, max_distance)) {
    if (spare_threads <= 0 || n < 2 * parallel_sort_grain) {
      sort_near_serial(first, n, max_distance);
      return;
    }
    const Split s = split(first, n);
    if (std::min(s.low_n, s.high_n) < parallel_sort_grain) {
      // A lopsided split: the small side here, the threads kept for the large one.
      if (s.low_n < s.high_n) {
        sort_near_serial(s.low, s.low_n, max_distance);
        first = s.high;
        n = s.high_n;
      } else {
        sort_near_serial(s.high, s.high_n, max_distance);
        n = s.low_n;
      }
      continue;
    }
    // Starting low_thread uses up one spare thread; the others are shared out by size. With 7
    // spare and a quarter of n in low, 6 / 4 rounds down to 1 for low, leaving 5 for high.
    const int for_low = static_cast<int>((spare_threads - 1) * s.low_n / n);
    const int for_high = spare_threads - 1 - for_low;
    std::thread low_thread;
    try {
      low_thread = std::thread([=] { sort_near_keys(s.low, s.low_n, max_distance, for_low); });
    } catch (const std::system_error&) {
      sort_near_serial(s.low, s.low_n, max_distance);  // no thread: same work here
    }
    sort_near_keys(s.high, s.high_n, max_distance, for_high);
    // Not joinable when the thread failed to start and low was sorted above.
    if (low_thread.joinable()) low_thread.join();
    return;
  }
}

NearOrder::NearOrder(std::span<const VectorRow> rows, double max_distance, int threads)
    : pairs_(std::make_unique_for_overwrite<KeyIndex[]>(rows.size())), size_(rows.size()) {
  advise_huge_pages(pairs_.get(), size_ * sizeof(KeyIndex));
  KeyIndex* pairs = pairs_.get();
  // Rounded up, so 65537 rows make two chunks and an empty table none.
  const std::size_t chunks = (size_ + pairs_per_chunk - 1) / pairs_per_chunk;
  parallel_chunks(size_, chunks, threads, [&](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t i = begin; i < end; ++i) {
      pairs[i] = {rows[i].distance, static_cast<std::uint32_t>(i)};
    }
  });
  sort_near_keys(pairs, static_cast<std::int64_t>(size_), max_distance, threads - 1);
}

}  // namespace vof::gapfinder
