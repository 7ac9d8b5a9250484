#include "common/quick_sort.h"

namespace vof {

// The plain programs' sorts: each pass by the plain loop.
void quick_sort(int column, VectorRow* rows, std::int64_t count) {
  record_quick_sort(
      rows, count, [column](const VectorRow& r) { return column_value(r, column); }, NeverLeave{},
      PartitionPass::literal);
}

void quick_sort_struct(KeyedLine* records, std::int64_t count) {
  record_quick_sort(
      records, count, [](const KeyedLine& r) { return r.key; }, NeverLeave{},
      PartitionPass::literal);
}

std::vector<KeyIndex> sort_keys(std::span<const double> keys, int threads) {
  return sort_keys(
      keys, [](double k) { return k; }, threads);
}

}  // namespace vof
