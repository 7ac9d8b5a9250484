#include "gapfinder/z_order.h"

#include <vector>

#include "common/quick_sort.h"

namespace vof::gapfinder {

void sort_by_z_plain(std::span<VectorRow> rows) {
  quick_sort(2, rows.data(), static_cast<std::int64_t>(rows.size()));
}

void sort_by_z(std::span<VectorRow> rows, int threads) {
  std::vector<KeyIndex> order = sort_keys(
      std::span<const VectorRow>(rows), [](const VectorRow& row) { return row.z; }, threads);
  apply_sorted(rows, std::span<KeyIndex>(order));
}

}  // namespace vof::gapfinder
