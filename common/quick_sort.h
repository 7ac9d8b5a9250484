#pragma once

// The two entry points of the record sort, one per record type, and the
// compact form that large tables use: sort (key, position) pairs with the
// same steps, and walk the table through them.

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

}  // namespace vof
