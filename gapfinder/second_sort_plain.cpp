// The plain second sort: the record quicksort on column 9 (the distance).

#include "gapfinder/quick_sort.h"
#include "gapfinder/second_sort.h"

namespace vof::gapfinder {

void sort_by_distance_plain(std::span<PlainRow> rows) {
  quick_sort(9, rows.data(), static_cast<std::int64_t>(rows.size()));
}

}  // namespace vof::gapfinder
