#pragma once

// Sorting the records by key and writing their lines in that order. The
// order, equal keys included, is the one the record quicksort leaves the
// records in.

#include <span>
#include <vector>

#include "common/output_file.h"
#include "common/record_sort.h"
#include "keyorder/keyed_lines.h"

namespace vof::keyorder {

// Fast form: (key, record) pairs sorted with the record sort's steps, on up
// to `threads` threads; the records stay where they are.
std::vector<KeyIndex> sort_records(std::span<const KeyedLine> records, int threads);

// Writes the line of each record in the order of `order`, formatting chunks
// on up to `threads` threads and writing them in order. Throws ToolError.
void write_sorted_lines(OutputFile& out, const KeyedLines& lines, std::span<const KeyIndex> order,
                        int threads);

// Plain form: quick_sort_struct on the records themselves, in place.
void sort_records_plain(std::vector<KeyedLine>& records);

// Plain form: one write per record, in table order.
void write_lines_plain(OutputFile& out, const KeyedLines& lines);

}  // namespace vof::keyorder
