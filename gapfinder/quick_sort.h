#pragma once

// gapfinder's entry point of the record sort: the rows by one of their
// columns, in place, with the comparisons and exchanges of the plain
// quicksort, so rows of equal keys come out where it leaves them.

#include <cstdint>

#include "gapfinder/plain_row.h"

namespace vof::gapfinder {

// Sorts rows[0, count) by column `column` (0..9, in PlainRow's order) in
// place. Any other column is a caller's mistake: std::out_of_range, naming
// it, and the rows left as they were.
void quick_sort(int column, PlainRow* rows, std::int64_t count);

}  // namespace vof::gapfinder
