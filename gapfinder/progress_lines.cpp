#include "gapfinder/progress_lines.h"

#include <cstdio>

namespace vof::gapfinder {

// Counts are whole numbers as %d prints them; 64 bits carry them past 2^31 rows.

void print_cutoffs(double y_cutoff, double x_cutoff) {
  // Four decimals are for display only: a cut-off of 0.00004 shows as 0.0000, while the caller
  // keeps the full value.
  std::printf("yCutoff: %0.4f\nxCutoff: %0.4f\n", y_cutoff, x_cutoff);
}

void print_vector_counts(std::int64_t row_count, std::int64_t vof_count) {
  std::printf("\nNumber of All Vectors: %lld\nNumber of VOF vectors: %lld\n",
              static_cast<long long>(row_count), static_cast<long long>(vof_count));
}

void print_distance_count(std::int64_t computed) {
  std::printf("\nNearest Distances to VOF for %lld Vectors Found\n\n",
              static_cast<long long>(computed));
}

}  // namespace vof::gapfinder
