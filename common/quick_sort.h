#pragma once

// The two entry points of the record sort, one per record type, and the
// compact form that large tables use: sort (key, position) pairs with the
// same steps, then move each row once.

#include <cstdint>
#include <span>
#include <vector>

#include "common/parallel_record_sort.h"
#include "common/records.h"

namespace vof {

// Sorts rows[0, count) by column `column` (0..9) in place.
void quick_sort(int column, VectorRow* rows, std::int64_t count);

// Sorts records[0, count) by key in place.
void quick_sort_struct(KeyedLine* records, std::int64_t count);

// The (key, position) pairs of `rows` in the order in which the record sort
// would leave the rows themselves, sorted on up to `threads` threads.
template <class Row, class KeyOf>
std::vector<KeyIndex> sort_keys(std::span<const Row> rows, const KeyOf& key_of, int threads) {
  std::vector<KeyIndex> pairs(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    pairs[i] = {key_of(rows[i]), static_cast<std::uint32_t>(i)};
  }
  record_quick_sort_parallel(pairs.data(), static_cast<std::int64_t>(pairs.size()),
                             key_of_key_index, threads - 1);
  return pairs;
}

// The same pairs for a plain column of keys.
std::vector<KeyIndex> sort_keys(std::span<const double> keys, int threads);

inline constexpr std::uint32_t order_done = 0xFFFFFFFFu;

// Moves rows so that position i holds what stood at sorted[i].index, one
// permutation cycle at a time, so no second copy of the table is needed.
// Consumes `sorted`: its indices are overwritten while the cycles are followed.
template <class Row>
void apply_sorted(std::span<Row> rows, std::span<KeyIndex> sorted) {
  const std::size_t n = rows.size();
  for (std::size_t start = 0; start < n; ++start) {
    if (sorted[start].index == order_done) continue;
    Row held = rows[start];
    std::size_t to = start;
    for (;;) {
      const std::uint32_t from = sorted[to].index;
      sorted[to].index = order_done;
      if (from == start) {
        rows[to] = held;
        break;
      }
      rows[to] = rows[from];
      to = from;
    }
  }
}

}  // namespace vof
