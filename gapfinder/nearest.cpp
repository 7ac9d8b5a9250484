/*
 * Finds each row's signed distance by measuring every member of a window of bands. Each band is
 * first reduced to one test z; a row's z is scanned against these for a start band, and the window
 * around that band is searched for the smallest squared distance.
 */
#include "gapfinder/nearest.h"

#include <algorithm>
#include <cmath>

#include "gapfinder/nearest_search.h"
#include "gapfinder/start_band_search.h"

namespace vof::gapfinder {

std::vector<double> band_test_z(const BandIndex& index, std::span<const VectorRow> rows) {
  std::vector<double> test_z(
      static_cast<std::size_t>(std::max<std::int64_t>(index.band_count(), 0)));
  for (std::int64_t b = 0; b < index.band_count(); ++b) {
    // Only band 0 can be empty; its opening reference z stands in for the
    // first member it does not have.
    test_z[b] = index.band_size(b) > 0 ? rows[index.band(b)[0]].z : index.band0_z;
  }
  return test_z;
}

std::int64_t start_band_scan(double z, std::span<const double> test_z, double z_spacing) {
  const auto band_count = static_cast<std::int64_t>(test_z.size());
  const double reach = 0.9 * z_spacing;
  for (std::int64_t b = 0; b < band_count; ++b) {
    // Written as "not farther than the reach" so that a NaN difference or
    // reach stops the scan, as the comparison itself decides.
    if (!(std::fabs(z - test_z[b]) > reach)) return b;
  }
  // No test z lies within reach: the last band is taken, or 0 when there are no bands.
  return std::max<std::int64_t>(band_count - 1, 0);
}

std::int64_t start_band_search(double z, std::span<const double> test_z, double z_spacing) {
  return StartBandSearch(test_z, z_spacing).find(z);
}

Window window_of(std::int64_t start_band, std::int64_t band_count) {
  // Cut to the bands that exist: of 10 bands, start 1 gives 0 to 5 and start 8 gives 6 to 9.
  // Without bands the last is -1, so a loop over the window does nothing.
  return Window{std::max<std::int64_t>(start_band - 2, 0),
                std::min<std::int64_t>(start_band + 4, band_count - 1)};
}

void compute_distances_plain(std::span<VectorRow> rows, const BandIndex& index, double z_spacing) {
  const std::vector<double> test_z = band_test_z(index, rows);
  // Only distance is written, so the coordinates read through rows[m] stay unchanged for later
  // rows.
  for (VectorRow& row : rows) {
    double nearest_d2 = nearest_d2_start;
    const Window window = window_of(start_band_scan(row.z, test_z, z_spacing), index.band_count());
    for (std::int64_t b = window.first_band; b <= window.last_band; ++b) {
      for (const std::uint32_t m : index.band(b)) {
        const double dx = row.x - rows[m].x;
        const double dy = row.y - rows[m].y;
        const double dz = row.z - rows[m].z;
        const double d2 = ((dx * dx) + (dy * dy)) + (dz * dz);
        // A NaN d2 compares false and leaves the minimum as it was.
        if (nearest_d2 > d2) nearest_d2 = d2;
      }
    }
    row.distance = std::pow(nearest_d2, 0.5) * row.phase;
  }
}

void compute_distances(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                       int threads) {
  compute_distances_indexed(rows, index, z_spacing, threads);
}

}  // namespace vof::gapfinder
