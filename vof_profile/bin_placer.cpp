/*
 * Sets up the placing of distances into bins, and names the reason when a distance has none. Edge
 * bins keep their lower edges and outer limits; fixed bins rely on the locator.
 */
#include "vof_profile/bin_placer.h"

#include <cmath>

namespace vof::profile {

namespace {

BinBounds fixed_bounds(const ProfileBins& bins) {
  return bin_bounds(bin_centres(bins.distance_scale), bin_reach(bins.half_width));
}

}  // namespace

BinPlacer::BinPlacer(const ProfileBins& bins)
    : fixed_(bins.kind == ProfileBins::Kind::fixed),
      count_(bins.count()),
      fixed_locator_(fixed_bounds(bins)) {
  if (!fixed_) {
    lower_.assign(bins.edges.begin(), bins.edges.end() - 1);
    first_ = bins.edges.front();
    last_ = bins.edges.back();
    width_ = (last_ - first_) / static_cast<double>(count_);
    top_ = static_cast<double>(count_ - 1);
    uniform_ = width_ > 0.0 && std::isfinite(width_);
    // The edges must match exactly, with no tolerance: 0, 1, 2 give width 1 and pass, while 0, 1,
    // 3 give width 1.5 and fail at 1.
    for (std::size_t i = 0; i < count_ && uniform_; ++i) {
      uniform_ = lower_[i] == first_ + static_cast<double>(i) * width_;
    }
  }
}

Outside BinPlacer::why_outside(double d) const {
  // NaN compares false with everything, so it would otherwise come out as above or between.
  if (std::isnan(d)) return Outside::nan_distance;
  if (fixed_) return Outside::between;
  return d < first_ ? Outside::below : Outside::above;
}

}  // namespace vof::profile
