#pragma once

// The bands that a row's nearest interface vector is looked for in: the
// start band is the first band whose first member lies within 0.9 *
// z_spacing of the row in z (or the last band), and the window runs from two
// bands below it to four above it. The smallest squared distance starts at
// 123456789, so a row with no member nearer than that keeps
// pow(123456789, 0.5) times its phase.

#include <cstdint>
#include <span>
#include <vector>

#include "gapfinder/band_index.h"
#include "gapfinder/plain_row.h"
#include "gapfinder/table_row.h"

namespace vof::gapfinder {

inline constexpr double nearest_d2_start = 123456789.0;

// The z by which the start-band scan tests each band: its first member's z,
// and band0_z for an empty band 0. For the table's rows and for the plain
// table's.
std::vector<double> band_test_z(const BandIndex& index, std::span<const TableRow> rows);
std::vector<double> band_test_z(const BandIndex& index, std::span<const PlainRow> rows);

// The band at which the scan from band 0 stops for a row at `z`.
std::int64_t start_band_scan_plain(double z, std::span<const double> test_z, double z_spacing);

struct Window {
  std::int64_t first_band;
  std::int64_t last_band;  // included
};
Window window_of(std::int64_t start_band, std::int64_t band_count);

}  // namespace vof::gapfinder
