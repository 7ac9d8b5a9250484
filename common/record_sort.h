#pragma once

// The record quicksort whose order of equal keys reaches the output files.
// Every variant here performs exactly the same comparisons and exchanges as
// the plain recursive routine: a Hoare partition around the key of record
// n / 2, strict greater-than scans (false for NaN), exchange and step on
// left <= right, then the ranges [0, right] and [left, n). The two sub-ranges
// are disjoint and sorted independently, so the order in which they are
// visited (smaller first, or on another thread) never changes the result.
// The forms on many threads are in common/parallel_record_sort.h.

#include <cstdint>
#include <span>
#include <utility>

#include "common/equal_keys_order.h"

namespace vof {

struct Partition {
  std::int64_t right;  // last position of the first sub-range
  std::int64_t left;   // first position of the second sub-range
};

// Ends a partition pass from the given cursors, exactly as the plain loop
// runs it, over any table that can give the key at a position and exchange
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

// The same over records in place; the parallel pass finishes its passes
// with it too.
template <class Record, class KeyOf>
Partition finish_partition(Record* first, std::int64_t left, std::int64_t right, double pivot,
                           const KeyOf& key_of) {
  return finish_partition_at(
      left, right, pivot, [&](std::int64_t i) { return key_of(first[i]); },
      [first](std::int64_t l, std::int64_t r) {
        // Three whole-record copies through a temporary, as the record sort
        // has always done; a self-exchange leaves the record as it is.
        Record temporary = first[l];
        first[l] = first[r];
        first[r] = temporary;
      });
}

// One partition pass over first[0, n), n >= 2.
template <class Record, class KeyOf>
Partition partition_records(Record* first, std::int64_t n, const KeyOf& key_of) {
  return finish_partition(first, 0, n - 1, key_of(first[n / 2]), key_of);
}

// The plain recursive form, kept as the reference for the bounded and
// parallel forms. Its depth can reach n on adversarial keys.
template <class Record, class KeyOf>
void record_quick_sort_recursive(Record* first, std::int64_t n, const KeyOf& key_of) {
  if (n < 2) return;
  const Partition p = partition_records(first, n, key_of);
  record_quick_sort_recursive(first, p.right + 1, key_of);
  record_quick_sort_recursive(first + p.left, n - p.left, key_of);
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

// Same result with stack depth about log2(n): recurse into the smaller
// sub-range, loop on the larger; a range of all-equal keys is put in its
// final order at once.
template <class Record, class KeyOf, class Leave>
void sort_smaller_side(Record*& first, std::int64_t& n, Partition p, const KeyOf& key_of,
                       const Leave& leave);

template <class Record, class KeyOf, class Leave = NeverLeave>
void record_quick_sort(Record* first, std::int64_t n, const KeyOf& key_of,
                       const Leave& leave = {}) {
  while (n >= 2 && !leave(first, n)) {
    if (n >= equal_keys_grain && n < position_done && all_keys_equal(first, n, key_of)) {
      sort_equal_keys(first, static_cast<std::uint32_t>(n));
      return;
    }
    sort_smaller_side(first, n, partition_records(first, n, key_of), key_of, leave);
  }
}

// After a partition of first[0, n): sorts the smaller sub-range and leaves
// [first, first + n) on the larger one, for the caller's loop to go on with,
// so the nesting stays about log2(n) deep whatever the keys.
template <class Record, class KeyOf, class Leave>
void sort_smaller_side(Record*& first, std::int64_t& n, Partition p, const KeyOf& key_of,
                       const Leave& leave) {
  const std::int64_t low_n = p.right + 1;
  Record* high = first + p.left;
  const std::int64_t high_n = n - p.left;
  if (low_n < high_n) {
    record_quick_sort(first, low_n, key_of, leave);
    first = high;
    n = high_n;
  } else {
    record_quick_sort(high, high_n, key_of, leave);
    n = low_n;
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
