#include "bandprofile/ensemble_bins.h"

namespace vof::bandprofile {

EnsembleBins::EnsembleBins(double half_width, double distance_scale)
    : centres_(bin_centres(distance_scale)),
      bounds_(bin_bounds(centres_, bin_reach(half_width))),
      bins_(bin_total) {}

void EnsembleBins::add_rows(std::span<const double> values) {
  for (std::size_t r = 0; r + ensemble_columns <= values.size(); r += ensemble_columns) {
    const std::int8_t b = place_distance(values[r + 4], bounds_);
    if (b == no_bin) continue;
    bins_[b].add(Member{values[r], values[r + 1], values[r + 2], values[r + 3]});
    ++binned_total_;
  }
}

}  // namespace vof::bandprofile
