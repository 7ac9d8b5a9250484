#pragma once

// The record quicksort as its steps are written, and nothing more: a Hoare
// partition around the key of record n / 2 (a copy of the key, taken once),
// strict greater-than scans (false for NaN), exchange of whole records
// through a temporary and a step of both cursors while left <= right, then
// the ranges [0, right] and [left, n). It is the reference that every fast
// form of the sort is compared with, and the sort of the plain programs;
// it shares no code with the fast forms.
//
// The smaller sub-range is sorted by a nested call and the larger one by
// the loop, so the nesting stays about log2(n) deep whatever the keys; the
// two sub-ranges are disjoint and sorted independently, so this gives the
// order of sorting the first and then the second by nested calls.

#include <cstdint>

namespace vof {

struct PlainPartition {
  std::int64_t right;  // last position of the first sub-range
  std::int64_t left;   // first position of the second sub-range
};

// One partition pass over first[0, n), n >= 2.
template <class Record, class KeyOf>
PlainPartition partition_records_plain(Record* first, std::int64_t n, const KeyOf& key_of) {
  const double pivot = key_of(first[n / 2]);
  std::int64_t left = 0;
  std::int64_t right = n - 1;
  while (left <= right) {
    while (pivot > key_of(first[left])) ++left;
    while (key_of(first[right]) > pivot) --right;
    if (left <= right) {
      Record temporary = first[left];
      first[left] = first[right];
      first[right] = temporary;
      ++left;
      --right;
    }
  }
  return {right, left};
}

// Sorts first[0, n) by key_of; a count below 2 touches nothing.
template <class Record, class KeyOf>
void record_quick_sort_plain(Record* first, std::int64_t n, const KeyOf& key_of) {
  while (n >= 2) {
    const PlainPartition p = partition_records_plain(first, n, key_of);
    const std::int64_t low_n = p.right + 1;
    const std::int64_t high_n = n - p.left;
    if (low_n < high_n) {
      record_quick_sort_plain(first, low_n, key_of);
      first += p.left;
      n = high_n;
    } else {
      record_quick_sort_plain(first + p.left, high_n, key_of);
      n = low_n;
    }
  }
}

}  // namespace vof
