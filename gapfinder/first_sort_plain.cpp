// The plain first sort: the record quicksort on column 2 (z).

#include "gapfinder/first_sort.h"
#include "gapfinder/quick_sort.h"

namespace vof::gapfinder {

void sort_by_z_plain(std::span<PlainRow> rows, int /*threads*/) {
  quick_sort(2, rows.data(), static_cast<std::int64_t>(rows.size()));
}

}  // namespace vof::gapfinder
