#pragma once

// The plain form of the record sort (record_order.h): the record quicksort
// on one thread, its steps exactly as written (common/record_sort_plain.h).

#include <cstdint>
#include <span>

#include "keyorder/keyed_line.h"

namespace vof::keyorder {

// The record quicksort's entry point for these records.
void quick_sort_struct(KeyedLine* records, std::int64_t count);

// quick_sort_struct on one thread (`threads` is not used).
void sort_records_plain(std::span<KeyedLine> records, int threads);

}  // namespace vof::keyorder
