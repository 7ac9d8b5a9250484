#pragma once

// Where the record sort puts records whose keys all compare equal. On such a
// range both scans stop at every record, so a pass exchanges the records
// pairwise from both ends (it reverses the range), and the two sub-ranges,
// [0, n / 2) and [n - n / 2, n) with the middle record of an odd count left
// where it is, have all-equal keys again, both of n / 2 records. The result
// depends on n alone: it is computed once as a list of positions and the
// records are moved once each, instead of n / 2 exchanges on each of about
// log2(n) levels. Tables of grid data have large runs of equal keys.

#include <cstdint>
#include <span>
#include <vector>

namespace vof {

// Below this many records the exchanges themselves are cheaper.
inline constexpr std::int64_t equal_keys_grain = 64;

// True when every key of first[0, n) compares equal to the first one (never
// for a NaN first key).
template <class Record, class KeyOf>
bool all_keys_equal(const Record* first, std::int64_t n, const KeyOf& key_of) {
  const double key = key_of(first[0]);
  for (std::int64_t i = 1; i < n; ++i) {
    if (!(key_of(first[i]) == key)) return false;
  }
  return true;
}

// order[i]: the position, before the sort, of the record that the sort of n
// all-equal records leaves at position i.
inline std::vector<std::uint32_t> equal_keys_order(std::uint32_t n) {
  std::vector<std::uint32_t> order(n);
  if (n == 0) return order;
  // The counts of the nested sub-ranges: n, n / 2, n / 4, ..., 1.
  std::vector<std::uint32_t> counts;
  for (std::uint32_t m = n; m > 1; m /= 2) counts.push_back(m);
  order[0] = 0;  // one record stays where it is
  // From the smallest count up, the order of m records from that of h = m / 2,
  // which order[0, h) holds: the pass reverses the range (position p then
  // holds what stood at m - 1 - p), then each half is ordered by order[0, h).
  for (auto c = counts.size(); c-- > 0;) {
    const std::uint32_t m = counts[c];
    const std::uint32_t h = m / 2;
    const std::uint32_t upper = m - h;
    for (std::uint32_t i = 0; i < h; ++i) order[upper + i] = m - 1 - (upper + order[i]);
    if (m % 2 == 1) order[h] = h;  // the middle record, exchanged with itself
    for (std::uint32_t i = 0; i < h; ++i) order[i] = m - 1 - order[i];
  }
  return order;
}

inline constexpr std::uint32_t position_done = 0xFFFFFFFFu;

// Moves records so that position i holds what stood at position
// source_of(i), one permutation cycle at a time, so no second copy of the
// records is needed. source_of(i) returns a reference that is overwritten
// with position_done once used.
template <class Record, class SourceOf>
void follow_order(Record* records, std::size_t n, const SourceOf& source_of) {
  for (std::size_t start = 0; start < n; ++start) {
    if (source_of(start) == position_done) continue;
    Record held = records[start];
    std::size_t to = start;
    for (;;) {
      std::uint32_t& from_ref = source_of(to);
      const std::uint32_t from = from_ref;
      from_ref = position_done;
      if (from == start) {
        records[to] = held;
        break;
      }
      records[to] = records[from];
      to = from;
    }
  }
}

// Puts first[0, n) where the record sort puts n records of equal keys.
template <class Record>
void sort_equal_keys(Record* first, std::uint32_t n) {
  std::vector<std::uint32_t> order = equal_keys_order(n);
  follow_order(first, n, [&order](std::size_t i) -> std::uint32_t& { return order[i]; });
}

}  // namespace vof
