#pragma once

// The fast distance stage (compute_distances of nearest.h): kd-trees over
// blocks of bands, a logarithmic start-band search, and the rows spread over
// threads. Every row gets the bits that the member-by-member search gives
// it; the thread count changes nothing, since each row's value depends only
// on the row and the band index.

#include <span>

#include "gapfinder/band_index.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

// Which trees the rows walk: a tree per window (one walk per row, no band
// checks), or a tree per block of eight bands (at most two walks per row,
// each member stored once). The automatic choice takes the trees per window
// while their copies of the members stay small beside the table.
enum class TreeLayout { automatic, per_window, per_block };

// compute_distances with the trees of the given layout.
void compute_distances_in_layout(std::span<VectorRow> rows, const BandIndex& index,
                                 double z_spacing, int threads, TreeLayout layout);

}  // namespace vof::gapfinder
