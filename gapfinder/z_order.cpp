#include "gapfinder/z_order.h"

#include "common/parallel_record_sort.h"
#include "common/quick_sort.h"

namespace vof::gapfinder {

void sort_by_z_plain(std::span<VectorRow> rows) {
  quick_sort(2, rows.data(), static_cast<std::int64_t>(rows.size()));
}

void sort_by_z(std::span<VectorRow> rows, int threads) {
  // Partitioning the rows themselves streams through the table, level after
  // level, on more threads at each level. Sorting (z, position) pairs and
  // then moving each row once is no faster on a table in grid order and
  // several times slower on a shuffled one, where following the permutation
  // is one cache miss after another, and it needs the pairs besides.
  record_quick_sort_parallel(
      rows.data(), static_cast<std::int64_t>(rows.size()),
      [](const VectorRow& row) { return row.z; }, threads - 1);
}

}  // namespace vof::gapfinder
