/*
 * Sorts the records in place through record_quick_sort_plain by key alone, so records with equal
 * keys stay in whatever order that quicksort leaves them.
 */
#include "keyorder/record_order_plain.h"

#include "common/record_sort_plain.h"

namespace vof::keyorder {

namespace {

struct KeyOfRecord {
  double operator()(const KeyedLine& r) const { return r.key; }
};

}  // namespace

void quick_sort_struct(KeyedLine* records, std::int64_t count) {
  record_quick_sort_plain(records, count, KeyOfRecord{});
}

void sort_records_plain(std::span<KeyedLine> records, int) {
  quick_sort_struct(records.data(), static_cast<std::int64_t>(records.size()));
}

}  // namespace vof::keyorder
