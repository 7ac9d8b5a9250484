/*
 * Places a distance by testing the bins in order, and tells why a row is outside. The bin count
 * stands for "outside", and why_outside_plain is only meaningful for a row that got it.
 */
#include "vof_profile/bin_placer_plain.h"

#include <cmath>
#include <cstdint>

#include "common/fixed_bins.h"

namespace vof::profile {

std::size_t place_plain(const ProfileBins& bins, double d) {
  if (bins.kind == ProfileBins::Kind::fixed) {
    const std::int8_t b =
        place_distance_plain(d, bin_centres(bins.distance_scale), bin_reach(bins.half_width));
    return b == no_bin ? bins.count() : static_cast<std::size_t>(b);
  }
  const std::size_t n = bins.count();
  for (std::size_t i = 0; i < n; ++i) {
    if (bins.edges[i] <= d && d < bins.edges[i + 1]) return i;
  }
  // A NaN fails this comparison and those in the loop, so it gives n.
  return d == bins.edges[n] ? n - 1 : n;
}

Outside why_outside_plain(const ProfileBins& bins, double d) {
  if (std::isnan(d)) return Outside::nan_distance;
  if (bins.kind == ProfileBins::Kind::fixed) return Outside::between;
  return d < bins.edges.front() ? Outside::below : Outside::above;
}

}  // namespace vof::profile
