#include "keyorder/record_order.h"

#include "common/parallel_record_sort.h"
#include "common/record_sort_plain.h"

namespace vof::keyorder {

namespace {

// A function object, so the sort's scans inline the key read.
struct KeyOfRecord {
  double operator()(const KeyedLine& r) const { return r.key; }
};

}  // namespace

void quick_sort_struct(KeyedLine* records, std::int64_t count) {
  record_quick_sort_plain(records, count, KeyOfRecord{});
}

void sort_records(std::span<KeyedLine> records, int threads) {
  record_quick_sort_parallel(records.data(), static_cast<std::int64_t>(records.size()),
                             KeyOfRecord{}, threads - 1);
}

void sort_records_plain(std::span<KeyedLine> records, int) {
  quick_sort_struct(records.data(), static_cast<std::int64_t>(records.size()));
}

}  // namespace vof::keyorder
