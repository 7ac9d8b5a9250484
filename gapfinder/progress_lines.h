#pragma once

// What the run tells on standard output, in this order: the two cut-offs,
// the two vector counts, the count of computed distances; and the note on
// standard error when the reading ended on text rather than at the end of
// the file.

#include <cstdint>
#include <string_view>

#include "common/table_reader.h"

namespace vof::gapfinder {

void print_cutoffs(double y_cutoff, double x_cutoff);
void print_vector_counts(std::int64_t row_count, std::int64_t vof_count);
void print_distance_count(std::int64_t computed);

// "<program>: <what describe_text_end says>", after everything printed so far.
void report_text_end(std::string_view program, const TableEnd& end);

}  // namespace vof::gapfinder
