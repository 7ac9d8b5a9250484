#pragma once

// Sorting the records by key and writing their lines in that order. The
// order, equal keys included, is the one the record quicksort leaves the
// records in.

#include <span>

#include "common/output_file.h"
#include "keyorder/keyed_lines.h"

namespace vof::keyorder {

// Fast form: the records themselves sorted in place with the record sort's
// steps, large sub-ranges on threads of their own (up to `threads`). A
// record is only 24 bytes, so moving records costs no more than moving
// (key, position) pairs, needs no second table, and leaves the writing a
// walk in order over the records.
void sort_records(std::span<KeyedLine> records, int threads);

// Writes the line of each record in table order, gathering chunks of lines
// on up to `threads` threads and writing them in order. Throws ToolError.
void write_sorted_lines(OutputFile& out, const KeyedLines& lines, int threads);

// Plain form: quick_sort_struct on the records, in place.
void sort_records_plain(std::span<KeyedLine> records);

// Plain form: one write per record, in table order.
void write_lines_plain(OutputFile& out, const KeyedLines& lines);

}  // namespace vof::keyorder
