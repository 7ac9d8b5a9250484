#pragma once

// The distance file `output`: the near rows (see is_near_distance), in
// ascending order of distance, rows of equal distance in the order that the
// record quicksort leaves them, one "%g %g %g %g %g\n" line of u, v, w,
// weight and distance each.

#include <cstdio>
#include <span>
#include <string>

#include "common/output_file.h"
#include "common/record_sort.h"
#include "gapfinder/plain_row.h"
#include "gapfinder/second_sort.h"
#include "gapfinder/side_rows.h"
#include "gapfinder/table_row.h"

namespace vof::gapfinder {

// Appends the line of one row, whose distance is given (the pair's key).
void append_distance_line(std::string& text, const TableRow& row, const SideRows& side,
                          double distance);

// Writes the near rows in the order of `order` (see second_sort.h), formatted
// on `threads` threads; each distance is its pair's key (the table holds
// none).
void write_distance_file(OutputFile& file, std::span<const TableRow> rows, const SideRows& side,
                         std::span<const KeyIndex> order, double max_distance, int threads);

// One fprintf per near row of the table sorted by sort_by_distance_plain
// (throws ToolError when one fails).
void write_distance_file_plain(std::FILE* file, std::span<const PlainRow> rows,
                               double max_distance);

}  // namespace vof::gapfinder
