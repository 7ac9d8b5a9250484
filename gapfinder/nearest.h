#pragma once

// Signed distance of every row to the nearest interface vector, looked for
// among the members of a window of bands around the row's z: the start band
// is the first band whose first member lies within 0.9 * z_spacing of the
// row in z (or the last band), the window runs from two bands below it to
// four above it. The distance is pow(smallest squared distance, 0.5) times
// the row's phase; the smallest squared distance starts at 123456789.
//
// The plain forms are the literal algorithm (a linear start-band scan from
// band 0, every member of the window measured); the fast forms give the same
// bits for every row and are tested against them.

#include <cstdint>
#include <span>
#include <vector>

#include "common/records.h"
#include "gapfinder/band_index.h"

namespace vof::gapfinder {

inline constexpr double nearest_d2_start = 123456789.0;

// The z by which the start-band scan tests each band: its first member's z,
// and band0_z for an empty band 0.
std::vector<double> band_test_z(const BandIndex& index, std::span<const VectorRow> rows);

// The band at which the scan from band 0 stops for a row at `z`.
std::int64_t start_band_scan(double z, std::span<const double> test_z, double z_spacing);
// The same band, found without visiting every band.
std::int64_t start_band_search(double z, std::span<const double> test_z, double z_spacing);

struct Window {
  std::int64_t first_band;
  std::int64_t last_band;  // included
};
Window window_of(std::int64_t start_band, std::int64_t band_count);

// Writes rows[j].distance for every row of the z-sorted table.
void compute_distances_plain(std::span<VectorRow> rows, const BandIndex& index, double z_spacing);
void compute_distances(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                       int threads);

}  // namespace vof::gapfinder
