#pragma once

// The fast record quicksort, whose order of equal keys reaches the output
// files. Every form here leaves each record where the plain sort
// (common/record_sort_plain.h) puts it: a Hoare partition around the key of
// record n / 2, strict greater-than scans (false for NaN), exchange and step
// on left <= right, then the ranges [0, right] and [left, n). The two
// sub-ranges are disjoint and sorted independently, so the order in which
// they are visited (smaller first, or on another thread) never changes the
// result. The forms on many threads are in common/parallel_record_sort.h.

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "common/equal_keys_order.h"

namespace vof {

struct Partition {
  std::int64_t right;  // last position of the first sub-range
  std::int64_t left;   // first position of the second sub-range
};

// Ends a partition pass from the given cursors, exactly as the plain sort's
// loop runs it, over any table that can give the key at a position and exchange
// two positions.
template <class KeyAt, class Exchange>
Partition finish_partition_at(std::int64_t left, std::int64_t right, double pivot,
                              const KeyAt& key_at, const Exchange& exchange) {
  while (left <= right) {
    while (pivot > key_at(left)) ++left;
    while (key_at(right) > pivot) --right;
    if (left <= right) {
      exchange(left, right);
      ++left;
      --right;
    }
  }
  return {right, left};
}

// The exchange of two records in place: three whole-record copies through a
// temporary; a self-exchange leaves the record as it is.
template <class Record>
auto record_exchange(Record* first) {
  return [first](std::int64_t l, std::int64_t r) {
    Record temporary = first[l];
    first[l] = first[r];
    first[r] = temporary;
  };
}

// The same over records in place; the parallel pass finishes its passes
// with it too.
template <class Record, class KeyOf>
Partition finish_partition(Record* first, std::int64_t left, std::int64_t right, double pivot,
                           const KeyOf& key_of) {
  return finish_partition_at(
      left, right, pivot, [&](std::int64_t i) { return key_of(first[i]); }, record_exchange(first));
}

// One partition pass over first[0, n), n >= 2, by the loop alone.
template <class Record, class KeyOf>
Partition partition_by_loop(Record* first, std::int64_t n, const KeyOf& key_of) {
  return finish_partition(first, 0, n - 1, key_of(first[n / 2]), key_of);
}

// Positions looked at together by partition_in_blocks.
inline constexpr int partition_block = 128;

// The same pass over positions [0, n) of any table (as finish_partition_at
// takes it), with the records that stop each scan found a block at a time.
// The plain loop exchanges the k-th record from the left that stops the left
// scan with the k-th from the right that stops the right scan, for as long as
// the first lies before the second, and each scan meets only records that no
// exchange has touched. So blocks taken alternately from both ends, while
// they do not meet, give those records in order, each found by a comparison
// whose outcome is counted rather than branched on (on keys in random order
// half of those branches were mispredicted); the k-th of each side are
// exchanged; and the plain loop ends the pass from the cursors after the
// last exchange, exactly as it would have gone on.
template <class KeyAt, class Exchange>
Partition partition_in_blocks(std::int64_t n, const KeyAt& key_at, const Exchange& exchange) {
  const double pivot = key_at(n / 2);
  std::uint8_t left_offsets[partition_block];
  std::uint8_t right_offsets[partition_block];
  int left_count = 0, left_taken = 0, right_count = 0, right_taken = 0;
  std::int64_t left_base = 0, right_base = n - 1;      // where the current blocks start
  std::int64_t unseen_left = 0, unseen_right = n - 1;  // no block has looked at these yet
  std::int64_t last_left = -1, last_right = n;         // the last pair exchanged
  // The offsets of the records of a block that stop a scan, in scan order
  // (from `base` on, `step` apart), and their number.
  const auto stoppers = [&](std::int64_t base, std::int64_t step, const auto& stops,
                            std::uint8_t* offsets) {
    int count = 0;
    for (int j = 0; j < partition_block; ++j) {
      offsets[count] = static_cast<std::uint8_t>(j);
      count += stops(key_at(base + step * j));
    }
    return count;
  };
  const auto stops_left = [pivot](double key) { return !(pivot > key); };
  const auto stops_right = [pivot](double key) { return !(key > pivot); };
  for (;;) {
    if (left_taken == left_count) {
      if (unseen_right - unseen_left + 1 < partition_block) break;
      left_base = unseen_left;
      left_count = stoppers(left_base, 1, stops_left, left_offsets);
      left_taken = 0;
      unseen_left += partition_block;
    }
    if (right_taken == right_count) {
      if (unseen_right - unseen_left + 1 < partition_block) break;
      right_base = unseen_right;
      right_count = stoppers(right_base, -1, stops_right, right_offsets);
      right_taken = 0;
      unseen_right -= partition_block;
    }
    const int pairs = std::min(left_count - left_taken, right_count - right_taken);
    for (int i = 0; i < pairs; ++i) {
      exchange(left_base + left_offsets[left_taken + i],
               right_base - right_offsets[right_taken + i]);
    }
    if (pairs > 0) {
      last_left = left_base + left_offsets[left_taken + pairs - 1];
      last_right = right_base - right_offsets[right_taken + pairs - 1];
      left_taken += pairs;
      right_taken += pairs;
    }
  }
  return finish_partition_at(last_left + 1, last_right - 1, pivot, key_at, exchange);
}

// Ranges this long are partitioned in blocks; shorter ones by the loop alone.
inline constexpr std::int64_t block_partition_grain = 4 * partition_block;

// One partition pass over first[0, n), n >= 2, with the result of
// partition_records_plain.
template <class Record, class KeyOf>
Partition partition_records(Record* first, std::int64_t n, const KeyOf& key_of) {
  if (n < block_partition_grain) return partition_by_loop(first, n, key_of);
  return partition_in_blocks(
      n, [&](std::int64_t i) { return key_of(first[i]); }, record_exchange(first));
}

// A caller may declare a sub-range not worth sorting (its order does not
// matter to it): `leave(first, n)` true leaves it as it stands. By default
// every sub-range is sorted.
struct NeverLeave {
  template <class Record>
  bool operator()(const Record*, std::int64_t) const {
    return false;
  }
};

// A `leave` may also know, from a pass's pivot alone, that it would leave
// a whole side of the pass, and so spare the look at that side: after a
// pass, every key of the high side is not below the pivot (or is NaN), and
// every key of the low side not above it. leave.leaves_keys_from(pivot)
// true: it leaves every range whose keys are all at or above the pivot or
// NaN; leave.leaves_keys_to(pivot), at or below. Neither side when
// `leave` does not say.
struct SidesLeft {
  bool low = false;
  bool high = false;
};

template <class Leave>
SidesLeft sides_left(const Leave& leave, double pivot) {
  if constexpr (requires {
                  leave.leaves_keys_to(pivot);
                  leave.leaves_keys_from(pivot);
                }) {
    return {leave.leaves_keys_to(pivot), leave.leaves_keys_from(pivot)};
  } else {
    return {};
  }
}

// Same result with stack depth about log2(n): recurse into the smaller
// sub-range, loop on the larger; a range of all-equal keys is put in its
// final order at once.
// `left`: the sides of the pass that `leave` leaves without a look.
template <class Record, class KeyOf, class Leave>
void sort_smaller_side(Record*& first, std::int64_t& n, Partition p, const KeyOf& key_of,
                       const Leave& leave, SidesLeft left);

template <class Record, class KeyOf, class Leave = NeverLeave>
void record_quick_sort(Record* first, std::int64_t n, const KeyOf& key_of,
                       const Leave& leave = {}) {
  while (n >= 2 && !leave(first, n)) {
    if (n >= equal_keys_grain && n < position_done && all_keys_equal(first, n, key_of)) {
      sort_equal_keys(first, static_cast<std::uint32_t>(n));
      return;
    }
    const SidesLeft left = sides_left(leave, key_of(first[n / 2]));
    sort_smaller_side(first, n, partition_records(first, n, key_of), key_of, leave, left);
  }
}

// After a partition of first[0, n): sorts the smaller sub-range and leaves
// [first, first + n) on the larger one, for the caller's loop to go on with,
// so the nesting stays about log2(n) deep whatever the keys. A side that
// `leave` leaves is not sorted (n becomes 0 when that is the larger one).
template <class Record, class KeyOf, class Leave>
void sort_smaller_side(Record*& first, std::int64_t& n, Partition p, const KeyOf& key_of,
                       const Leave& leave, SidesLeft left) {
  const std::int64_t low_n = p.right + 1;
  Record* high = first + p.left;
  const std::int64_t high_n = n - p.left;
  if (low_n < high_n) {
    if (!left.low) record_quick_sort(first, low_n, key_of, leave);
    first = high;
    n = left.high ? 0 : high_n;
  } else {
    if (!left.high) record_quick_sort(high, high_n, key_of, leave);
    n = left.low ? 0 : low_n;
  }
}

// A compact stand-in for a large record: its key and its position in the
// table. Sorting these with the record sort's steps gives the same
// permutation as sorting the records themselves, since the sort looks at
// nothing but keys. Packed to 12 bytes: on a table of ten million rows the
// padding would cost 38 MiB of peak memory.
#pragma pack(push, 4)
struct KeyIndex {
  double key;
  std::uint32_t index;
};
#pragma pack(pop)
static_assert(sizeof(KeyIndex) == 12);

// A function object rather than a function, so the sort's scans inline it.
struct KeyOfKeyIndex {
  double operator()(const KeyIndex& k) const { return k.key; }
};
inline constexpr KeyOfKeyIndex key_of_key_index{};

}  // namespace vof
