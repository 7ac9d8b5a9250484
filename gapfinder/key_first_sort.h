#pragma once

// The record sort for tables of wide records, with the same comparisons and
// exchanges and so the same result. Each scan of a partition reads one key
// per record; with the keys inside 80-byte records that is a cache line per
// record, while a separate array of the keys holds eight of them in one.
// The scans read the key array, each exchange moves the two keys and the
// two records together, so key i is always the key of record i. Once a
// sub-range fits in the caches the records are sorted directly, as the
// record sort does, and the key copy is no longer looked at.
//
// It pays when few records are exchanged, as in a table close to its sorted
// order: the scans then read a tenth of the memory. When many are, every
// exchange moves the keys besides the records and the gain is lost; a table
// in random order sorts faster on its records alone.

#include <cstdint>
#include <span>

#include "common/equal_keys_order.h"
#include "common/parallel_record_sort.h"
#include "common/record_sort.h"

namespace vof::gapfinder {

// Below this many records a sub-range is sorted on its records alone.
inline constexpr std::int64_t key_first_grain = std::int64_t{1} << 14;

// The exchange of a key-first pass: the two keys and the two records.
template <class Record>
auto key_first_exchange(double* keys, Record* first) {
  return [keys, first](std::int64_t l, std::int64_t r) {
    const double key = keys[l];
    keys[l] = keys[r];
    keys[r] = key;
    Record temporary = first[l];
    first[l] = first[r];
    first[r] = temporary;
  };
}

// One partition pass over first[0, n) and keys[0, n), n >= 2.
template <class Record>
Partition partition_key_first(double* keys, Record* first, std::int64_t n) {
  return finish_partition_at(
      0, n - 1, keys[n / 2], [keys](std::int64_t i) { return keys[i]; },
      key_first_exchange(keys, first));
}

// The same pass on up to `threads` threads.
template <class Record>
Partition partition_key_first_parallel(double* keys, Record* first, std::int64_t n, int threads) {
  return partition_parallel_at(
      n, [keys](std::int64_t i) { return keys[i]; }, key_first_exchange(keys, first), threads);
}

template <class Record, class KeyOf>
void key_first_smaller_side(double*& keys, Record*& first, std::int64_t& n, Partition p,
                            const KeyOf& key_of, std::int64_t grain);

// Sorts first[0, n) by key_of as record_quick_sort does; keys[i] must hold
// key_of(first[i]) for every i (its order afterwards is unspecified).
template <class Record, class KeyOf>
void key_first_quick_sort(double* keys, Record* first, std::int64_t n, const KeyOf& key_of,
                          std::int64_t grain = key_first_grain) {
  while (n >= 2) {
    if (n < grain) {
      record_quick_sort(first, n, key_of);
      return;
    }
    if (n < position_done && all_keys_equal(keys, n, [](double k) { return k; })) {
      sort_equal_keys(first, static_cast<std::uint32_t>(n));
      return;
    }
    key_first_smaller_side(keys, first, n, partition_key_first(keys, first, n), key_of, grain);
  }
}

// After a partition of first[0, n): sorts the smaller sub-range and leaves
// (keys, first, n) on the larger one, for the caller's loop to go on with.
template <class Record, class KeyOf>
void key_first_smaller_side(double*& keys, Record*& first, std::int64_t& n, Partition p,
                            const KeyOf& key_of, std::int64_t grain) {
  const std::int64_t low_n = p.right + 1;
  const std::int64_t high_n = n - p.left;
  if (low_n < high_n) {
    key_first_quick_sort(keys, first, low_n, key_of, grain);
    keys += p.left;
    first += p.left;
    n = high_n;
  } else {
    key_first_quick_sort(keys + p.left, first + p.left, high_n, key_of, grain);
    n = low_n;
  }
}

// A range of keys and records, for parallel_quick_sort: a range of
// all-equal keys is put in its order at once, and ranges below `grain` are
// sorted on their records alone.
template <class Record, class KeyOf>
struct KeyFirstRange {
  double* keys;
  Record* first;
  const KeyOf* key_of;
  std::int64_t grain;

  bool finished(std::int64_t n) const {
    if (n < grain || n >= position_done || !all_keys_equal(keys, n, [](double k) { return k; })) {
      return false;
    }
    sort_equal_keys(first, static_cast<std::uint32_t>(n));
    return true;
  }
  void sort(std::int64_t n) const { key_first_quick_sort(keys, first, n, *key_of, grain); }
  Partition partition(std::int64_t n, int threads) const {
    return threads > 1 ? partition_key_first_parallel(keys, first, n, threads)
                       : partition_key_first(keys, first, n);
  }
  KeyFirstRange from(std::int64_t offset) const {
    return {keys + offset, first + offset, key_of, grain};
  }
};

// The same on this thread and up to `spare_threads` more.
template <class Record, class KeyOf>
void key_first_quick_sort_parallel(double* keys, Record* first, std::int64_t n, const KeyOf& key_of,
                                   int spare_threads, std::int64_t grain = key_first_grain) {
  parallel_quick_sort(KeyFirstRange<Record, KeyOf>{keys, first, &key_of, grain}, n, spare_threads,
                      parallel_partition_grain);
}

}  // namespace vof::gapfinder
