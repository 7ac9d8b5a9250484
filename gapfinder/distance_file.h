#pragma once

// The distance file `output`: the rows within max_distance of the interface
// (max_distance >= |distance|, so a NaN distance is never written), in
// ascending order of distance, rows of equal distance in the order that the
// record quicksort leaves them, one "%g %g %g %g %g\n" line of u, v, w,
// weight and distance each.

#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "common/record_sort.h"
#include "common/records.h"

namespace vof::gapfinder {

inline bool is_near_distance(double distance, double max_distance) {
  return max_distance >= std::abs(distance);
}

// Appends the line of one row.
void append_distance_line(std::string& text, const VectorRow& row);

// Writes the near rows in the order of `order` (see near_order.h), formatted
// on `threads` threads.
void write_distance_file(OutputFile& file, std::span<const VectorRow> rows,
                         std::span<const KeyIndex> order, double max_distance, int threads);

// The plain stages: the record quicksort on the rows themselves, then one
// fprintf per near row of the sorted table (throws ToolError when one fails).
void sort_by_distance_plain(std::span<VectorRow> rows);
void write_distance_file_plain(std::FILE* file, std::span<const VectorRow> rows,
                               double max_distance);

}  // namespace vof::gapfinder
