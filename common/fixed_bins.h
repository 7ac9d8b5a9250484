#pragma once

// The 13 fixed distance bins: five on the negative side of the interface, the zero
// bin, and seven on the positive side. A bin's centre is a fixed fraction of
// the distance scale; every bin reaches the same half-width h on each side
// of its centre, lower bound included, upper bound excluded.

#include <array>
#include <cstdint>

namespace vof {

inline constexpr int negative_bin_count = 5;
inline constexpr int positive_bin_count = 7;
inline constexpr int bin_total = negative_bin_count + 1 + positive_bin_count;
inline constexpr int zero_bin = negative_bin_count;
inline constexpr int first_positive_bin = zero_bin + 1;

// Marks a row whose distance falls in no bin.
inline constexpr std::int8_t no_bin = -1;

using BinTable = std::array<double, bin_total>;

// Centre fractions of the bins in bin order; the zero bin's entry is unused
// because its centre is 0 itself, whatever the scale.
inline constexpr BinTable centre_fractions = {-0.74, -0.45, -0.25, -0.11, -0.04, 0.0, 0.04,
                                              0.11,  0.22,  0.35,  0.5,   0.7,   0.95};

// Fraction times the scale; bins 0 to 4 keep the sign of their product, so a
// zero scale gives them a negative zero.
BinTable bin_centres(double distance_scale);

// h = 1.1 x half_width: the bins reach a tenth beyond the given half-width.
double bin_reach(double half_width);

// Bounds formed once as centre - h and centre + h, the very values the
// placing test compares with.
struct BinBounds {
  BinTable lower{};
  BinTable upper{};
};

BinBounds bin_bounds(const BinTable& centres, double reach);

// The bin that takes a row of distance d, or no_bin. A negative d tries bins
// 0 to 4 from the outside in, zero (either sign) goes to the zero bin, and
// anything else (positive or NaN) tries bins 6 to 12 from the inside out;
// the first bin with lower <= d < upper wins.
//
// Every test is evaluated, from the last bin of each side to the first, so
// the first passing bin is the one left standing: no branch depends on the
// data, which matters when rows land in the bins at random.
inline std::int8_t place_distance(double d, const BinBounds& bounds) {
  int negative = no_bin;
  for (int b = zero_bin - 1; b >= 0; --b) {
    const bool holds = (d >= bounds.lower[b]) & (bounds.upper[b] > d);
    negative = holds ? b : negative;
  }
  int positive = no_bin;
  for (int b = bin_total - 1; b >= first_positive_bin; --b) {
    const bool holds = (d >= bounds.lower[b]) & (bounds.upper[b] > d);
    positive = holds ? b : positive;
  }
  const int side = d == 0.0 ? zero_bin : positive;
  return static_cast<std::int8_t>(d < 0.0 ? negative : side);
}

// The plain form: the rule as written, forming each bound from the centre
// and h at every test. It takes the centres and h rather than the fast
// form's bounds so that it checks bin_bounds as well.
std::int8_t place_distance_plain(double d, const BinTable& centres, double reach);

}  // namespace vof
