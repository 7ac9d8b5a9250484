#pragma once

// The record quicksort whose order of equal keys reaches the output files.
// Every variant here performs exactly the same comparisons and exchanges as
// the plain recursive routine: a Hoare partition around the key of record
// n / 2, strict greater-than scans (false for NaN), exchange and step on
// left <= right, then the ranges [0, right] and [left, n). The two sub-ranges
// are disjoint and sorted independently, so the order in which they are
// visited (smaller first, or on another thread) never changes the result.

#include <cstdint>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace vof {

struct Partition {
  std::int64_t right;  // last position of the first sub-range
  std::int64_t left;   // first position of the second sub-range
};

// One partition pass over first[0, n), n >= 2.
template <class Record, class KeyOf>
Partition partition_records(Record* first, std::int64_t n, const KeyOf& key_of) {
  const double pivot = key_of(first[n / 2]);
  std::int64_t left = 0;
  std::int64_t right = n - 1;
  while (left <= right) {
    while (pivot > key_of(first[left])) ++left;
    while (key_of(first[right]) > pivot) --right;
    if (left <= right) {
      // Three whole-record copies through a temporary, as the record sort
      // has always done; a self-exchange leaves the record as it is.
      Record temporary = first[left];
      first[left] = first[right];
      first[right] = temporary;
      ++left;
      --right;
    }
  }
  return {right, left};
}

// The plain recursive form, kept as the reference for the bounded and
// parallel forms below. Its depth can reach n on adversarial keys.
template <class Record, class KeyOf>
void record_quick_sort_recursive(Record* first, std::int64_t n, const KeyOf& key_of) {
  if (n < 2) return;
  const Partition p = partition_records(first, n, key_of);
  record_quick_sort_recursive(first, p.right + 1, key_of);
  record_quick_sort_recursive(first + p.left, n - p.left, key_of);
}

// Same result with stack depth about log2(n): recurse into the smaller
// sub-range, loop on the larger.
template <class Record, class KeyOf>
void record_quick_sort(Record* first, std::int64_t n, const KeyOf& key_of) {
  while (n >= 2) {
    const Partition p = partition_records(first, n, key_of);
    const std::int64_t low_n = p.right + 1;
    Record* high = first + p.left;
    const std::int64_t high_n = n - p.left;
    if (low_n < high_n) {
      record_quick_sort(first, low_n, key_of);
      first = high;
      n = high_n;
    } else {
      record_quick_sort(high, high_n, key_of);
      n = low_n;
    }
  }
}

// Below this many records a sub-range is not worth a thread of its own.
inline constexpr std::int64_t parallel_sort_grain = 1 << 16;

// Same result again, with large sub-ranges sorted on threads of their own.
// `spare_threads` is how many more threads this call may start.
template <class Record, class KeyOf>
void record_quick_sort_parallel(Record* first, std::int64_t n, const KeyOf& key_of,
                                int spare_threads) {
  while (n >= 2) {
    if (spare_threads <= 0 || n < 2 * parallel_sort_grain) {
      record_quick_sort(first, n, key_of);
      return;
    }
    const Partition p = partition_records(first, n, key_of);
    const std::int64_t low_n = p.right + 1;
    Record* high = first + p.left;
    const std::int64_t high_n = n - p.left;
    const std::int64_t small_n = low_n < high_n ? low_n : high_n;
    if (small_n < parallel_sort_grain) {
      // A lopsided split: sort the small side here and keep the threads.
      if (low_n < high_n) {
        record_quick_sort(first, low_n, key_of);
        first = high;
        n = high_n;
      } else {
        record_quick_sort(high, high_n, key_of);
        n = low_n;
      }
      continue;
    }
    // Share the spare threads between the two sides in proportion to size.
    const int for_low = static_cast<int>((spare_threads - 1) * low_n / n);
    const int for_high = spare_threads - 1 - for_low;
    std::thread low_thread;
    try {
      low_thread = std::thread(
          [=, &key_of] { record_quick_sort_parallel(first, low_n, key_of, for_low); });
    } catch (const std::system_error&) {
      // No thread to be had: the same work, in this thread.
      record_quick_sort(first, low_n, key_of);
    }
    record_quick_sort_parallel(high, high_n, key_of, for_high);
    if (low_thread.joinable()) low_thread.join();
    return;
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
