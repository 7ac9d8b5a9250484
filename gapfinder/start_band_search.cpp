/*
 * Cuts the bands' test z values into sorted stretches once, then bisects those for each row to
 * reach the band that start_band_scan_plain finds by walking. The values are held as a span, so
 * they must outlive the search.
 */
#include "gapfinder/start_band_search.h"

#include <algorithm>
#include <cmath>

namespace vof::gapfinder {

StartBandSearch::StartBandSearch(std::span<const double> test_z, double z_spacing)
    : test_z_(test_z), reach_(0.9 * z_spacing) {
  const auto band_count = static_cast<std::int64_t>(test_z.size());
  std::int64_t b = 0;
  for (; b < band_count && !std::isnan(test_z[b]); ++b) {
    // Test z values 1, 2, 5, 3, 4 give the begins 0 and 3, then the end 5.
    if (b == 0 || test_z[b] < test_z[b - 1]) stretch_begin_.push_back(b);
  }
  stretch_begin_.push_back(b);
}

std::int64_t StartBandSearch::find(double z) const {
  const auto band_count = static_cast<std::int64_t>(test_z_.size());
  const auto stops = [&](std::int64_t b) { return !(std::fabs(z - test_z_[b]) > reach_); };
  for (std::size_t s = 0; s + 1 < stretch_begin_.size(); ++s) {
    // The first band of the stretch whose difference is not above the reach.
    std::int64_t low = stretch_begin_[s];
    std::int64_t high = stretch_begin_[s + 1];
    while (low < high) {
      const std::int64_t mid = low + (high - low) / 2;
      // The difference stays signed: its fabs can fall and rise again along a stretch, which
      // bisection cannot follow.
      if (z - test_z_[mid] > reach_) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    // low is the stretch's end when all its bands lie too far below z, so the bound is tested
    // before stops reads test_z_[low].
    if (low < stretch_begin_[s + 1] && stops(low)) return low;
  }
  // A NaN test z stops every scan that reaches it.
  const std::int64_t end = stretch_begin_.back();
  if (end < band_count) return end;
  // No band stopped the scan: the last one is taken, or 0 when there are no bands.
  return std::max<std::int64_t>(band_count - 1, 0);
}

}  // namespace vof::gapfinder
