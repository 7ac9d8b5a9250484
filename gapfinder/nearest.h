#pragma once

// The distance stage: the signed distance of every row to the nearest
// interface vector among the members of its window of bands (see
// band_window.h), pow(smallest squared distance, 0.5) times the row's phase.
//
// The plain form is the member-by-member search: a linear start-band scan
// from band 0 and every member of the window measured (nearest.cpp). The
// fast form (nearest_search.cpp) gives the same bits for every row.

#include <span>

#include "gapfinder/band_index.h"
#include "gapfinder/band_window.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

// Writes rows[j].distance for every row of the z-sorted table.
void compute_distances_plain(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                             int threads);
void compute_distances(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                       int threads);

}  // namespace vof::gapfinder
