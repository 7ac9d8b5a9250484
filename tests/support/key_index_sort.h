#pragma once

// The (key, position) pairs of a table in the order in which the record
// sort would leave the records themselves: the expected order of the sorts
// that move positions rather than records.

#include <cstdint>
#include <span>
#include <vector>

#include "common/parallel_record_sort.h"
#include "common/record_sort.h"

namespace vof::test_support {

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

inline std::vector<KeyIndex> sort_keys(std::span<const double> keys, int threads) {
  return sort_keys(
      keys, [](double k) { return k; }, threads);
}

}  // namespace vof::test_support
