#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bandprofile/bin_locator.h"
#include "bandprofile/bins.h"

namespace vof::bandprofile {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Bounds written the way the placing rule forms them, independently of the
// code under test.
double lower_of(double fraction, double scale, double half_width) {
  return fraction * scale - 1.1 * half_width;
}
double upper_of(double fraction, double scale, double half_width) {
  return fraction * scale + 1.1 * half_width;
}

struct PlaceCase {
  const char* what;
  double half_width;
  double scale;
  double distance;
  int bin;  // -1: no bin
};

// Names the case in test listings.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.what; }

class PlaceDistance : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceDistance, FastAndPlainAgreeWithTheRule) {
  const PlaceCase& c = GetParam();
  const BinTable centres = bin_centres(c.scale);
  const double reach = bin_reach(c.half_width);
  EXPECT_EQ(place_distance(c.distance, bin_bounds(centres, reach)), c.bin) << c.what;
  EXPECT_EQ(place_distance_plain(c.distance, centres, reach), c.bin) << c.what;
}

const double nan_value = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceDistance,
    ::testing::Values(
        // distance_scale 1, half_width 0.05: h is about 0.055.
        PlaceCase{"below bin 0", 0.05, 1, -0.8, -1}, PlaceCase{"inside bin 3", 0.05, 1, -0.09, 3},
        PlaceCase{"bins 3 and 4 overlap: the outer one wins", 0.05, 1, -0.06, 3},
        PlaceCase{"zero", 0.05, 1, 0.0, 5}, PlaceCase{"negative zero", 0.05, 1, -0.0, 5},
        PlaceCase{"bins 6 and 7 overlap: the inner one wins", 0.05, 1, 0.06, 6},
        PlaceCase{"inside bin 7", 0.05, 1, 0.1, 7},
        PlaceCase{"gap between bins 8 and 9", 0.05, 1, 0.28, -1},
        PlaceCase{"inside bin 12", 0.05, 1, 1.0, 12},
        PlaceCase{"small positive: bin 6 reaches across zero", 0.05, 1, 1e-300, 6},
        PlaceCase{"small negative: bin 4 reaches across zero", 0.05, 1, -1e-300, 4},
        PlaceCase{"lower bound of bin 0 is inside", 0.05, 1, lower_of(-0.74, 1, 0.05), 0},
        PlaceCase{"upper bound of bin 0 is outside", 0.05, 1, upper_of(-0.74, 1, 0.05), -1},
        PlaceCase{"lower bound of bin 12 is inside", 0.05, 1, lower_of(0.95, 1, 0.05), 12},
        PlaceCase{"upper bound of bin 12 is outside", 0.05, 1, upper_of(0.95, 1, 0.05), -1},
        PlaceCase{"upper bound of bin 9 falls in the gap", 0.05, 1, upper_of(0.35, 1, 0.05), -1},
        PlaceCase{"lower bound of bin 9", 0.05, 1, lower_of(0.35, 1, 0.05), 9},
        PlaceCase{"just below the lower bound of bin 9", 0.05, 1,
                  std::nextafter(lower_of(0.35, 1, 0.05), 0.0), -1},
        PlaceCase{"just below the upper bound of bin 12", 0.05, 1,
                  std::nextafter(upper_of(0.95, 1, 0.05), 0.0), 12},
        PlaceCase{"NaN distance", 0.05, 1, nan_value, -1},
        PlaceCase{"negative NaN distance", 0.05, 1, -nan_value, -1},
        PlaceCase{"infinite distance", 0.05, 1, inf, -1},
        PlaceCase{"negative infinite distance", 0.05, 1, -inf, -1},
        // Zero or negative half_width: every interval is empty.
        PlaceCase{"zero half_width, at a centre", 0, 1, -0.74, -1},
        PlaceCase{"zero half_width, at a positive centre", 0, 1, 0.5, -1},
        PlaceCase{"zero half_width, zero distance", 0, 1, 0.0, 5},
        PlaceCase{"negative half_width, at a centre", -0.05, 1, 0.11, -1},
        PlaceCase{"negative half_width, zero distance", -0.05, 1, -0.0, 5},
        PlaceCase{"NaN half_width", nan_value, 1, 0.11, -1},
        PlaceCase{"NaN half_width, zero distance", nan_value, 1, 0.0, 5},
        // distance_scale 0: all centres at zero.
        PlaceCase{"zero scale, negative row goes to bin 0", 0.05, 0, -0.01, 0},
        PlaceCase{"zero scale, positive row goes to bin 6", 0.05, 0, 0.01, 6},
        PlaceCase{"zero scale, beyond h", 0.05, 0, 0.06, -1},
        // Infinite h: the bounds are infinite too.
        PlaceCase{"infinite h, negative infinity", inf, 1, -inf, 0},
        PlaceCase{"infinite h, positive infinity", inf, 1, inf, -1},
        PlaceCase{"infinite h, large positive", inf, 1, 1e300, 6},
        PlaceCase{"infinite h, NaN", inf, 1, nan_value, -1},
        // Negative scale: the centres change sides, but a negative row still tries
        // only bins 0 to 4 and a positive one only bins 6 to 12.
        PlaceCase{"negative scale, negative row far out", 0.05, -1, -0.5, -1},
        PlaceCase{"negative scale, negative row near zero", 0.05, -1, -0.01, 4},
        PlaceCase{"negative scale, positive row far out", 0.05, -1, 0.74, -1},
        PlaceCase{"negative scale, positive row near zero", 0.05, -1, 0.01, 6}));

TEST(BinCentres, AreFractionsOfTheScaleWithAZeroBin) {
  const BinTable centres = bin_centres(2.0);
  const double expected[] = {-1.48, -0.9, -0.5, -0.22, -0.08, 0.0, 0.08,
                             0.22,  0.44, 0.7,  1.0,   1.4,   1.9};
  for (int b = 0; b < bin_total; ++b) EXPECT_EQ(centres[b], expected[b]) << "bin " << b;
}

TEST(BinCentres, ZeroScaleGivesNegativeZerosOnTheNegativeSide) {
  const BinTable centres = bin_centres(0.0);
  for (int b = 0; b < bin_total; ++b) {
    EXPECT_EQ(centres[b], 0.0);
    EXPECT_EQ(std::signbit(centres[b]), b < zero_bin) << "bin " << b;
    char text[16];
    std::snprintf(text, sizeof text, "%0.3f", centres[b]);
    EXPECT_EQ(std::string(text), b < zero_bin ? "-0.000" : "0.000") << "bin " << b;
  }
}

TEST(BinCentres, ZeroBinStaysAtZeroForANaNScale) {
  const BinTable centres = bin_centres(std::nan(""));
  for (int b = 0; b < bin_total; ++b) EXPECT_EQ(std::isnan(centres[b]), b != zero_bin);
}

// Distances that only a reach of 1.1 times the half-width places as they
// are placed: a reach of the half-width itself, or more than 1.1 times it,
// would move each of them.
TEST(BinReach, ReachesATenthBeyondTheHalfWidth) {
  const BinTable centres = bin_centres(1.0);
  const BinBounds bounds = bin_bounds(centres, bin_reach(0.05));
  const struct {
    double d;
    int bin;
  } cases[] = {
      {-0.793, 0},       // below bin 0's centre by 0.053
      {1.003, 12},       // above bin 12's centre by 0.053
      {0.272, 8},        // above bin 8's centre by 0.052
      {0.2755, no_bin},  // above bin 8's by 0.0555, below bin 9's by 0.0745
      {0.296, 9},        // below bin 9's centre by 0.054
      {-0.0945, 3},      // inside bin 3, and also within 0.0545 of bin 4's
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_distance(c.d, bounds), c.bin) << c.d;
    EXPECT_EQ(place_distance_plain(c.d, centres, bin_reach(0.05)), c.bin) << c.d;
  }
}

// Distances near every bound, at every centre and at random, with the
// special values, for one set of bins.
std::vector<double> probing_distances(const BinTable& centres, const BinBounds& bounds,
                                      double scale, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(-1.5, 1.5);
  std::vector<double> distances = {0.0, -0.0, nan_value, -nan_value, inf, -inf, 5e-324, -5e-324};
  for (int b = 0; b < bin_total; ++b) {
    for (double edge : {bounds.lower[b], bounds.upper[b], centres[b]}) {
      distances.push_back(edge);
      distances.push_back(std::nextafter(edge, inf));
      distances.push_back(std::nextafter(edge, -inf));
    }
  }
  for (int i = 0; i < 2000; ++i) distances.push_back(unit(random) * (scale == 0 ? 1.0 : scale));
  return distances;
}

// The fast forms against the literal rule for many scales and half-widths,
// NaN and infinite ones among them (which make NaN bounds).
TEST(PlaceDistance, FastFormsMatchPlainOnRandomAndBoundaryDistances) {
  std::mt19937_64 random(12345);
  const double scales[] = {1.0, 0.2, 0.0, -0.0, -0.7, 3e-5, 1e10, inf, -inf, nan_value, 5e-324};
  const double half_widths[] = {0.05, 0.01, 0.3, 0.0, -0.1, 1e-9, inf, -inf, nan_value, 1e300};
  for (double scale : scales) {
    for (double half_width : half_widths) {
      const BinTable centres = bin_centres(scale);
      const double reach = bin_reach(half_width);
      const BinBounds bounds = bin_bounds(centres, reach);
      const BinLocator locator(bounds);
      for (double d : probing_distances(centres, bounds, scale, random)) {
        const int plain = place_distance_plain(d, centres, reach);
        ASSERT_EQ(place_distance(d, bounds), plain)
            << "d=" << d << " scale=" << scale << " half_width=" << half_width;
        ASSERT_EQ(locator.index(d), plain == no_bin ? bin_total : plain)
            << "d=" << d << " scale=" << scale << " half_width=" << half_width;
      }
    }
  }
}

// Bounds that coincide, cross zero or leave gaps, from random centres and
// half-widths rather than the fixed fractions: every arrangement of the
// sorted bounds the table may meet.
TEST(BinLocator, MatchesTheRuleOnRandomlyArrangedBounds) {
  std::mt19937_64 random(777);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 3000; ++trial) {
    BinTable centres;
    for (double& c : centres)
      c = random() % 4 == 0 ? 0.25 * static_cast<int>(random() % 9 - 4) : unit(random);
    if (trial % 5 == 0) std::sort(centres.begin(), centres.end());
    const double reach = random() % 6 == 0 ? 0.0 : 0.3 * unit(random);
    const BinBounds bounds = bin_bounds(centres, reach);
    const BinLocator locator(bounds);
    for (double d : probing_distances(centres, bounds, 1.0, random)) {
      const int plain = place_distance_plain(d, centres, reach);
      ASSERT_EQ(locator.index(d), plain == no_bin ? bin_total : plain)
          << "trial " << trial << ", d=" << d;
    }
  }
}

}  // namespace
}  // namespace vof::bandprofile
