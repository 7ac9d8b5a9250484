/*
 * Squares are compared throughout and the root is taken once per row, after the last member of the
 * row's window has been measured.
 */
#include <cmath>

#include "gapfinder/distances.h"
#include "gapfinder/start_band.h"

namespace vof::gapfinder {

void compute_distances_plain(std::span<PlainRow> rows, const BandIndex& index, double z_spacing,
                             int /*threads*/) {
  const std::vector<double> test_z = band_test_z(index, rows);
  for (PlainRow& row : rows) {
    double nearest_d2 = nearest_d2_start;
    const Window window =
        window_of(start_band_scan_plain(row.z, test_z, z_spacing), index.band_count());
    for (std::int64_t b = window.first_band; b <= window.last_band; ++b) {
      for (const std::uint32_t m : index.band(b)) {
        const double dx = row.x - rows[m].x;
        const double dy = row.y - rows[m].y;
        const double dz = row.z - rows[m].z;
        const double d2 = ((dx * dx) + (dy * dy)) + (dz * dz);
        // A NaN d2 fails this test, so a row with no member nearer than the start value keeps
        // nearest_d2_start.
        if (nearest_d2 > d2) nearest_d2 = d2;
      }
    }
    // pow and sqrt can differ in the last bit (see half_power.h), so swapping them could change
    // results.
    row.distance = std::pow(nearest_d2, 0.5) * row.phase;
  }
}

}  // namespace vof::gapfinder
