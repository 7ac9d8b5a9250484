#pragma once

// What the run tells on standard output, in this order: the two cut-offs,
// the two vector counts, the count of computed distances; and on standard
// error what the reading of `input` tells the user.

#include <cstdint>
#include <string_view>

#include "common/table_reader.h"

namespace vof::gapfinder {

void print_cutoffs(double y_cutoff, double x_cutoff);
void print_vector_counts(std::int64_t row_count, std::int64_t vof_count);
void print_distance_count(std::int64_t computed);

// "<program>: <line>" for each line that reading_messages gives for input,
// after everything printed so far; throws ToolError where it does (a table
// that yields no row because it starts with text).
void report_reading_end(std::string_view program, const TableEnd& end);

}  // namespace vof::gapfinder
