#pragma once

// The record quicksort on many threads, every record ending where the plain
// sort (common/record_sort_plain.h) puts it.
//
// Sub-ranges are independent, so they go to threads of their own. The first
// partitions of a large table would still run on one thread; they are split
// too. A Hoare partition exchanges the k-th record from the left that stops
// the left scan (key not below the pivot) with the k-th record from the
// right that stops the right scan (key not above it), for as long as the
// first lies before or at the second: each scan meets only records that no
// exchange has touched yet. So the stopping records can be counted per chunk
// on all threads, the number of exchanges found by a binary search over k,
// and the exchanges made on all threads, each on its own k; the plain loop
// then continues from the cursors after the last exchange and ends the pass
// exactly as the plain routine does.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/record_sort.h"
#include "common/threads.h"

namespace vof {

// Below this many records a sub-range is not worth a thread of its own.
inline constexpr std::int64_t parallel_sort_grain = 1 << 16;
// Below this many records one thread partitions faster than many.
inline constexpr std::int64_t parallel_partition_grain = std::int64_t{1} << 20;

// One partition pass over positions [0, n), n >= 2, of any table that can
// give the key at a position and exchange two positions (as
// finish_partition_at takes them), on up to `threads` threads, with the
// result of the plain pass. Exchanges of distinct positions may run at once.
template <class KeyAt, class Exchange>
Partition partition_parallel_at(std::int64_t n, const KeyAt& key_at, const Exchange& exchange,
                                int threads) {
  const double pivot = key_at(n / 2);
  const auto stops_left = [&](std::int64_t i) { return !(pivot > key_at(i)); };
  const auto stops_right = [&](std::int64_t i) { return !(key_at(i) > pivot); };

  // Stopping records per chunk, in the table as it stands before any exchange.
  const std::size_t chunks = static_cast<std::size_t>(threads) * 64;
  const auto chunk_begin = [&](std::size_t c) {
    return static_cast<std::int64_t>(c * static_cast<std::size_t>(n) / chunks);
  };
  std::vector<std::int64_t> left_count(chunks), right_count(chunks);
  parallel_chunks(chunks, chunks, threads, [&](std::size_t c, std::size_t, std::size_t) {
    std::int64_t l = 0, r = 0;
    for (std::int64_t i = chunk_begin(c); i < chunk_begin(c + 1); ++i) {
      l += stops_left(i);
      r += stops_right(i);
    }
    left_count[c] = l;
    right_count[c] = r;
  });
  std::vector<std::int64_t> left_before(chunks + 1, 0), right_after(chunks + 1, 0);
  for (std::size_t c = 0; c < chunks; ++c) left_before[c + 1] = left_before[c] + left_count[c];
  for (std::size_t c = chunks; c-- > 0;) right_after[c] = right_after[c + 1] + right_count[c];
  // right_after[c]: stopping records of the right scan in chunks c and above.

  // Position of the k-th record (from 0) that stops the left scan, or n.
  const auto left_stopper = [&](std::int64_t k) {
    if (k >= left_before[chunks]) return n;
    const auto c = static_cast<std::size_t>(
        std::upper_bound(left_before.begin(), left_before.end(), k) - left_before.begin() - 1);
    std::int64_t seen = left_before[c];
    for (std::int64_t i = chunk_begin(c);; ++i) {
      if (stops_left(i) && seen++ == k) return i;
    }
  };
  // Position of the k-th record from the right that stops the right scan, or -1.
  const auto right_stopper = [&](std::int64_t k) -> std::int64_t {
    if (k >= right_after[0]) return -1;
    // The highest chunk c with right_after[c] > k.
    std::size_t c = chunks - 1;
    {
      std::size_t lo = 0, hi = chunks - 1;
      while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (right_after[mid] > k) {
          lo = mid;
        } else {
          hi = mid - 1;
        }
      }
      c = lo;
    }
    std::int64_t seen = right_after[c + 1];
    for (std::int64_t i = chunk_begin(c + 1) - 1;; --i) {
      if (stops_right(i) && seen++ == k) return i;
    }
  };

  // The exchanges: k = 0, 1, ... while the k-th left stopper lies at or
  // before the k-th right stopper (true up to some k, false after it).
  std::int64_t lo = 0, hi = std::min(left_before[chunks], right_after[0]);
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (left_stopper(mid) <= right_stopper(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const std::int64_t exchanges = lo;  // at least 1: the pivot's record stops both scans

  // Where each thread's exchanges begin, found before any record moves.
  const auto parts = static_cast<std::size_t>(threads);
  const auto part_begin = [&](std::size_t p) {
    return static_cast<std::int64_t>(p * static_cast<std::size_t>(exchanges) / parts);
  };
  std::vector<std::int64_t> left_start(parts), right_start(parts);
  parallel_chunks(parts, parts, threads, [&](std::size_t p, std::size_t, std::size_t) {
    if (part_begin(p) == part_begin(p + 1)) return;
    left_start[p] = left_stopper(part_begin(p));
    right_start[p] = right_stopper(part_begin(p));
  });
  const std::int64_t last_left = left_stopper(exchanges - 1);
  const std::int64_t last_right = right_stopper(exchanges - 1);

  // Each thread's scans stay between its own exchanges, which no other
  // thread touches.
  parallel_chunks(parts, parts, threads, [&](std::size_t p, std::size_t, std::size_t) {
    std::int64_t left = left_start[p];
    std::int64_t right = right_start[p];
    for (std::int64_t k = part_begin(p); k < part_begin(p + 1); ++k) {
      if (k > part_begin(p)) {
        while (!stops_left(left)) ++left;
        while (!stops_right(right)) --right;
      }
      exchange(left, right);
      ++left;
      --right;
    }
  });

  // The rest of the pass, exactly as the plain loop runs it.
  return finish_partition_at(last_left + 1, last_right - 1, pivot, key_at, exchange);
}

// One partition pass over first[0, n), n >= 2, on up to `threads` threads,
// with the result of partition_records.
template <class Record, class KeyOf>
Partition partition_records_parallel(Record* first, std::int64_t n, const KeyOf& key_of,
                                     int threads) {
  return partition_parallel_at(
      n, [&](std::int64_t i) { return key_of(first[i]); }, record_exchange(first), threads);
}

// The sides of the next pass over [0, n) that the range's view leaves
// without looking at them (see sides_left), when it can tell.
template <class Range>
SidesLeft sides_left_of(const Range& range, std::int64_t n) {
  if constexpr (requires { range.sides_left(n); }) {
    return range.sides_left(n);
  } else {
    return {};
  }
}

// The driver of every sort on many threads, over a view of a table's range
// that offers:
//   finished(n)      true when [0, n) needs no more work (it may put the
//                    range in order itself, or decline it, see NeverLeave)
//   sort(n)          sorts [0, n) on this thread
//   partition(n, t)  one pass over [0, n) on t threads (t = 1: this one)
//   from(offset)     the view of the range from `offset` on
//   sides_left(n)    optional: the sides of the next pass it leaves unseen
// Each partition leaves two independent sub-ranges, and both sides of a
// large split are sorted at once; passes over ranges of at least
// `partition_grain` records, which would otherwise hold all the others
// back, are split over the threads too.
template <class Range>
void parallel_quick_sort(Range range, std::int64_t n, int spare_threads,
                         std::int64_t partition_grain) {
  while (n >= 2 && !range.finished(n)) {
    if (spare_threads <= 0 || n < 2 * parallel_sort_grain) {
      range.sort(n);
      return;
    }
    const SidesLeft left = sides_left_of(range, n);
    const Partition p = range.partition(n, n >= partition_grain ? spare_threads + 1 : 1);
    const std::int64_t low_n = p.right + 1;
    const std::int64_t high_n = n - p.left;
    // A side that is left as it is takes no thread: all of them go on with
    // the other (a sort that leaves most ranges alone often splits off one
    // such side after another).
    if (left.high || range.from(p.left).finished(high_n)) {
      n = left.low ? 0 : low_n;
      continue;
    }
    if (left.low || range.finished(low_n)) {
      range = range.from(p.left);
      n = high_n;
      continue;
    }
    if (std::min(low_n, high_n) < parallel_sort_grain) {
      // A lopsided split: the small side here, the threads kept for the large one.
      if (low_n < high_n) {
        range.sort(low_n);
        range = range.from(p.left);
        n = high_n;
      } else {
        range.from(p.left).sort(high_n);
        n = low_n;
      }
      continue;
    }
    // The spare threads shared between the two sides in proportion to size.
    const int for_low = static_cast<int>((spare_threads - 1) * low_n / n);
    const int for_high = spare_threads - 1 - for_low;
    // The low side beside the high one; the two ranges do not overlap, so
    // the order they are sorted in changes nothing.
    run_beside(
        true, [=] { parallel_quick_sort(range, low_n, for_low, partition_grain); },
        [&] { parallel_quick_sort(range.from(p.left), high_n, for_high, partition_grain); });
    return;
  }
}

// A range of records in place, for parallel_quick_sort.
template <class Record, class KeyOf, class Leave>
struct RecordRange {
  Record* first;
  const KeyOf* key_of;
  const Leave* leave;

  bool finished(std::int64_t n) const { return (*leave)(first, n); }
  SidesLeft sides_left(std::int64_t n) const {
    return vof::sides_left(*leave, (*key_of)(first[n / 2]));
  }
  void sort(std::int64_t n) const { record_quick_sort(first, n, *key_of, *leave); }
  Partition partition(std::int64_t n, int threads) const {
    return threads > 1 ? partition_records_parallel(first, n, *key_of, threads)
                       : partition_records(first, n, *key_of);
  }
  RecordRange from(std::int64_t offset) const { return {first + offset, key_of, leave}; }
};

// The whole sort on this thread and up to `spare_threads` more; sub-ranges
// that `leave` declines stay as they are (see NeverLeave).
template <class Record, class KeyOf, class Leave = NeverLeave>
void sort_records_parallel(Record* first, std::int64_t n, const KeyOf& key_of, int spare_threads,
                           const Leave& leave = {},
                           std::int64_t partition_grain = parallel_partition_grain) {
  parallel_quick_sort(RecordRange<Record, KeyOf, Leave>{first, &key_of, &leave}, n, spare_threads,
                      partition_grain);
}

// The whole table sorted on this thread and up to `spare_threads` more.
template <class Record, class KeyOf>
void record_quick_sort_parallel(Record* first, std::int64_t n, const KeyOf& key_of,
                                int spare_threads) {
  sort_records_parallel(first, n, key_of, spare_threads);
}

}  // namespace vof
