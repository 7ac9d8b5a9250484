#include "common/quick_sort.h"

#include "common/record_sort.h"

namespace vof {

void quick_sort(int column, VectorRow* rows, std::int64_t count) {
  record_quick_sort(rows, count, [column](const VectorRow& r) { return column_value(r, column); });
}

void quick_sort_struct(KeyedLine* records, std::int64_t count) {
  record_quick_sort(records, count, [](const KeyedLine& r) { return r.key; });
}

std::vector<std::uint32_t> sorted_order(std::span<const double> keys, int threads) {
  std::vector<KeyIndex> pairs(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    pairs[i] = {keys[i], static_cast<std::uint32_t>(i)};
  }
  record_quick_sort_parallel(pairs.data(), static_cast<std::int64_t>(pairs.size()),
                             key_of_key_index, threads - 1);
  std::vector<std::uint32_t> order(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) order[i] = pairs[i].index;
  return order;
}

}  // namespace vof
