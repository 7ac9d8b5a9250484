#include <algorithm>
#include <cmath>

#include "gapfinder/start_band.h"

namespace vof::gapfinder {

namespace {

template <class Row>
std::vector<double> test_z_of(const BandIndex& index, std::span<const Row> rows) {
  std::vector<double> test_z(
      static_cast<std::size_t>(std::max<std::int64_t>(index.band_count(), 0)));
  for (std::int64_t b = 0; b < index.band_count(); ++b) {
    // Only band 0 can be empty; its opening reference z stands in for the
    // first member it does not have.
    test_z[b] = index.band_size(b) > 0 ? rows[index.band(b)[0]].z : index.band0_z;
  }
  return test_z;
}

}  // namespace

std::vector<double> band_test_z(const BandIndex& index, std::span<const TableRow> rows) {
  return test_z_of(index, rows);
}

std::vector<double> band_test_z(const BandIndex& index, std::span<const PlainRow> rows) {
  return test_z_of(index, rows);
}

std::int64_t start_band_scan_plain(double z, std::span<const double> test_z, double z_spacing) {
  const auto band_count = static_cast<std::int64_t>(test_z.size());
  const double reach = 0.9 * z_spacing;
  for (std::int64_t b = 0; b < band_count; ++b) {
    // Written as "not farther than the reach" so that a NaN difference or
    // reach stops the scan, as the comparison itself decides.
    if (!(std::fabs(z - test_z[b]) > reach)) return b;
  }
  return std::max<std::int64_t>(band_count - 1, 0);
}

Window window_of(std::int64_t start_band, std::int64_t band_count) {
  return Window{std::max<std::int64_t>(start_band - 2, 0),
                std::min<std::int64_t>(start_band + 4, band_count - 1)};
}

}  // namespace vof::gapfinder
