// The start-band search against the linear scan from band 0, and the test z
// that each band is scanned by.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "gapfinder/start_band.h"
#include "gapfinder/start_band_search.h"
#include "gapfinder/vector_table.h"
#include "tests/support/float_bits.h"

namespace vof::gapfinder {
namespace {

// Checks that StartBandSearch, built for one band set and spacing, gives a row's z the same band
// as start_band_scan_plain. The scan walks up from band 0 and stops at the first band whose z is
// not more than 0.9 * spacing away, or at the last band if there is none. Fixed cases pin that
// rule at its edges, then random band sets and probes compare the two directly. A separate test
// covers how band_test_z picks the z of each band.
constexpr double inf = std::numeric_limits<double>::infinity();

using test_support::nan_value;

TEST(KernelStartBandScan, StopsAtFirstBandWithinReach) {
  const std::vector<double> test_z = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    double z;
    double spacing;
    std::int64_t band;
  };
  // The reach is inclusive: z 5 with spacing 1 passes band 4 (1 > 0.9) and stops at 5, and spacing
  // 0 still accepts an exact match. With nothing in reach, as for z -3, the answer is the last
  // band, 9. A NaN z or spacing makes the "too far" comparison false, so the scan stops at band 0.
  const Case cases[] = {
      {5, 1, 5},           {0, 1, 0},           {9, 1, 9},   {12, 1, 9},     {-3, 1, 9},
      {4.5, 1, 4},         {5, 0, 5},           {5.5, 0, 9}, {5, -1, 9},     {5, nan_value(), 0},
      {nan_value(), 1, 0}, {inf, 1, 9},         {5, inf, 0}, {-inf, inf, 0}, {5, 10, 0},
      {9.9, 1, 9},         {2.5, 0.5 / 0.9, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start_band_scan_plain(c.z, test_z, c.spacing), c.band) << c.z << " " << c.spacing;
    EXPECT_EQ(StartBandSearch(test_z, c.spacing).find(c.z), c.band) << c.z << " " << c.spacing;
  }
}

TEST(KernelStartBandScan, SingleBandAlwaysStarts) {
  const std::vector<double> one = {3.0};
  for (const double z : {3.0, -100.0, 100.0, inf, -inf, nan_value()}) {
    for (const double spacing : {1.0, 0.0, -1.0, nan_value()}) {
      EXPECT_EQ(start_band_scan_plain(z, one, spacing), 0);
      EXPECT_EQ(StartBandSearch(one, spacing).find(z), 0);
    }
  }
}

// The NaN at band 2 never compares as too far, so z 3 gives 2 although band 3 matches exactly, and
// z 100 gives 2 instead of the last band, 4.
TEST(KernelStartBandScan, NanTestZStopsEveryScanThatReachesIt) {
  const std::vector<double> test_z = {0, 1, nan_value(), 3, 4};
  EXPECT_EQ(start_band_scan_plain(1, test_z, 1), 1);
  EXPECT_EQ(start_band_scan_plain(3, test_z, 1), 2);
  EXPECT_EQ(start_band_scan_plain(100, test_z, 1), 2);
  for (const double z : {1.0, 3.0, 100.0, -inf, inf}) {
    EXPECT_EQ(StartBandSearch(test_z, 1).find(z), start_band_scan_plain(z, test_z, 1)) << z;
  }
}

TEST(KernelBandTestZ, FirstMemberOrBandZeroReference) {
  std::vector<VectorRow> rows(6, VectorRow{});
  for (std::size_t j = 0; j < rows.size(); ++j) rows[j].z = 10.0 + static_cast<double>(j);
  BandIndex index;
  index.band0_z = -7.5;
  index.members = {2, 3, 5};
  // Band b owns the members from band_begin[b] up to band_begin[b + 1], so band 1 starts at row 2
  // (z 12) and band 2 at row 5 (z 15).
  index.band_begin = {0, 0, 2, 3};  // band 0 empty
  const VectorTable table = table_of(rows);
  EXPECT_EQ(band_test_z(index, table.rows), (std::vector<double>{-7.5, 12.0, 15.0}));
  index.band_begin = {0, 1, 3};
  EXPECT_EQ(band_test_z(index, table.rows), (std::vector<double>{12.0, 13.0}));
}

// Random band sets: sorted runs with repeated values and infinities, and
// unsorted stretches or NaN values as the sort leaves them around NaN keys.
std::vector<double> random_test_z(std::mt19937_64& random) {
  std::uniform_int_distribution<int> size_of(1, 60);
  std::uniform_int_distribution<int> kind_of(0, 9);
  const int size = size_of(random);
  std::vector<double> z;
  std::uniform_int_distribution<int> small(-20, 20);
  std::uniform_real_distribution<double> real(-5.0, 5.0);
  for (int i = 0; i < size; ++i) {
    const int kind = kind_of(random);
    if (kind < 5) {
      // Half steps from -10 to 10 repeat often, which gives runs of equal band z.
      z.push_back(small(random) * 0.5);
    } else if (kind < 8) {
      z.push_back(real(random));
    } else if (kind == 8) {
      z.push_back(random() % 2 ? inf : -inf);
    } else {
      z.push_back(std::ldexp(real(random), small(random) * 40));
    }
  }
  // NaN goes in only after this sort, because std::sort needs a strict weak ordering and NaN
  // breaks it. Disorder 0 to 6 leaves the set sorted.
  std::sort(z.begin(), z.end());
  const int disorder = kind_of(random);
  if (disorder == 7) z[random() % z.size()] = nan_value();
  if (disorder == 8) std::swap(z[random() % z.size()], z[random() % z.size()]);
  if (disorder == 9) std::shuffle(z.begin(), z.begin() + (random() % z.size()) + 1, random);
  return z;
}

// Row z values that meet the band z exactly, at the reach, one step to
// either side of it, and far away.
std::vector<double> probe_z(const std::vector<double>& test_z, double spacing,
                            std::mt19937_64& random) {
  const double reach = 0.9 * spacing;
  std::vector<double> probes = {inf, -inf, nan_value(), 0.0, -0.0, 1e300, -1e300};
  for (int i = 0; i < 12; ++i) {
    const double t = test_z[random() % test_z.size()];
    for (const double z : {t, t + reach, t - reach}) {
      probes.push_back(z);
      probes.push_back(std::nextafter(z, inf));
      probes.push_back(std::nextafter(z, -inf));
    }
    probes.push_back(t + std::uniform_real_distribution<double>(-3.0, 3.0)(random));
  }
  return probes;
}

TEST(KernelStartBandSearch, MatchesScanOnRandomBandSets) {
  std::mt19937_64 random(20240611);
  // 1.0 / 0.9 and 5.0 / 9.0 put the reach at about 1 and 0.5, gaps that half-step values really
  // have, so rounding at the boundary matters.
  const double spacings[] = {1.0, 0.5,  1.0 / 0.9, 0.0,   -0.0, -1.0,     nan_value(),
                             inf, -inf, 1e-310,    1e300, 3.3,  5.0 / 9.0};
  long checked = 0;
  for (int set = 0; set < 3000; ++set) {
    const std::vector<double> test_z = random_test_z(random);
    for (const double spacing : spacings) {
      const StartBandSearch search(test_z, spacing);
      for (const double z : probe_z(test_z, spacing, random)) {
        const std::int64_t expected = start_band_scan_plain(z, test_z, spacing);
        ASSERT_EQ(search.find(z), expected)
            << "z " << z << " spacing " << spacing << " bands " << test_z.size();
        ++checked;
      }
    }
  }
  // Each set has 7 + 12 * 10 = 127 probes, so a full run makes 3000 * 13 * 127 = 4,953,000 checks.
  EXPECT_GT(checked, 1000000);
}

}  // namespace
}  // namespace vof::gapfinder
