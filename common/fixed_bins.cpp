/*
 * Turns a distance scale and a half-width into centres and reach, then places distances straight
 * from those two values.
 */
#include "common/fixed_bins.h"

namespace vof {

BinTable bin_centres(double distance_scale) {
  BinTable centres{};
  for (int b = 0; b < bin_total; ++b) {
    centres[b] = b == zero_bin ? 0.0 : centre_fractions[b] * distance_scale;
  }
  return centres;
}

double bin_reach(double half_width) { return 1.1 * half_width; }

std::int8_t place_distance_plain(double d, const BinTable& centres, double reach) {
  if (d < 0.0) {
    // Reaches can overlap, so ascending order decides: with scale 1 and reach 0.11, d = -0.05 fits
    // bins 3 and 4 and gets 3.
    for (int b = 0; b < zero_bin; ++b) {
      if (d >= centres[b] - reach && centres[b] + reach > d) return static_cast<std::int8_t>(b);
    }
    return no_bin;
  }
  if (d == 0.0) return zero_bin;
  for (int b = first_positive_bin; b < bin_total; ++b) {
    if (d >= centres[b] - reach && centres[b] + reach > d) return static_cast<std::int8_t>(b);
  }
  return no_bin;
}

}  // namespace vof
