#pragma once

// The distance stage: the signed distance of every row to the nearest
// interface vector among the members of its window of bands (see
// band_window.h), pow(smallest squared distance, 0.5) times the row's phase.
//
// The plain form is the member-by-member search: a linear start-band scan
// from band 0 and every member of the window measured (nearest.cpp). The
// fast form (nearest_search.cpp) gives the same bits for every row.

#include <cstddef>
#include <span>

#include "common/record_sort.h"
#include "gapfinder/band_index.h"
#include "gapfinder/band_window.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

// Writes rows[j].distance for every row of the z-sorted table.
void compute_distances_plain(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                             int threads);
void compute_distances(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                       int threads);

// compute_distances with each distance kept as the pair (distance, j) at
// pairs[j] instead of in row j: the second sort's input, made while the
// row is at hand, and the table's distance column is left as it is.
void compute_distance_pairs(std::span<const VectorRow> rows, const BandIndex& index,
                            double z_spacing, int threads, std::span<KeyIndex> pairs);

// Also hands each distance to tap.store(tap.context, j, distance), on the
// thread that found it: for a caller that keeps the distances in another
// order too, while row j is at hand, without a pass over the table of its own.
struct DistanceTap {
  void (*store)(void* context, std::size_t j, double distance);
  void* context;
};
void compute_distance_pairs(std::span<const VectorRow> rows, const BandIndex& index,
                            double z_spacing, int threads, std::span<KeyIndex> pairs,
                            DistanceTap tap);

}  // namespace vof::gapfinder
