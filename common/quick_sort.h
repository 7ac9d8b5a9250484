#pragma once

// The two entry points of the record sort, one per record type.

#include <cstdint>
#include <span>
#include <vector>

#include "common/records.h"

namespace vof {

// Sorts rows[0, count) by column `column` (0..9) in place.
void quick_sort(int column, VectorRow* rows, std::int64_t count);

// Sorts records[0, count) by key in place.
void quick_sort_struct(KeyedLine* records, std::int64_t count);

// The order in which quick_sort(column, rows, count) would leave the rows:
// entry i is the original position of the row that ends at position i.
// Sorts compact (key, position) pairs with the record sort's steps, on up to
// `threads` threads.
std::vector<std::uint32_t> sorted_order(std::span<const double> keys, int threads);

// Moves rows so that position i holds what stood at order[i]. Consumes
// `order` (it is overwritten while the cycles are followed).
template <class Row>
void apply_order(std::span<Row> rows, std::span<std::uint32_t> order);

}  // namespace vof

#include "common/apply_order.h"
