#pragma once

// The fast distance stage: kd-trees over blocks of bands, a logarithmic
// start-band search, and the rows spread over threads. Every row gets the bits that
// the member-by-member search gives it; the thread count changes nothing,
// since each row's value depends only on the row and the band index.

#include <span>

#include "common/records.h"
#include "gapfinder/band_index.h"

namespace vof::gapfinder {

void compute_distances_indexed(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                               int threads);

}  // namespace vof::gapfinder
