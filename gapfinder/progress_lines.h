#pragma once

// What the run tells on standard output, in this order: the two cut-offs,
// the two vector counts, the count of computed distances.

#include <cstdint>

namespace vof::gapfinder {

void print_cutoffs(double y_cutoff, double x_cutoff);
void print_vector_counts(std::int64_t row_count, std::int64_t vof_count);
void print_distance_count(std::int64_t computed);

}  // namespace vof::gapfinder
