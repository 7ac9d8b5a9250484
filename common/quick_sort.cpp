/*
 * Sorts through the plain quicksort, so records with equal keys may change order.
 */
#include "common/quick_sort.h"

#include "common/record_sort_plain.h"

namespace vof {

void quick_sort_struct(KeyedLine* records, std::int64_t count) {
  record_quick_sort_plain(records, count, [](const KeyedLine& r) { return r.key; });
}

}  // namespace vof
