/*
 * Runs small hand-written tables and one large random table through two band builders, a plain one
 * and a fast one, and checks the bands, count and area they give. Each table goes through
 * checked_bands, which holds the fast result at three thread counts against the plain one and
 * hands back the plain one. A test then needs to compare only that result with its expected
 * values, and both builders are covered. The area text is checked on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gapfinder/bands.h"
#include "tests/gapfinder_rows.h"

namespace vof::gapfinder {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// A row of the z-sorted table: only x, z, phase and area matter here.
VectorRow row_at(double z, double phase, double x = 1.0, double area = 1.0) {
  return VectorRow{x, 0, z, 0, 0, 0, 0, phase, area};
}

// The bands as lists of positions, band after band.
std::vector<std::vector<std::uint32_t>> bands_of(const BandIndex& index) {
  // Empty bands stay in the result as empty lists, so a table with no interface vector gives {{}}
  // and not {}.
  std::vector<std::vector<std::uint32_t>> lists;
  for (std::int64_t b = 0; b < index.band_count(); ++b) {
    const auto band = index.band(b);
    lists.emplace_back(band.begin(), band.end());
  }
  return lists;
}

// Both forms, the fast one at several thread counts, give the same index.
Bands checked_bands(const std::vector<VectorRow>& rows, double x_cutoff) {
  Bands plain = build_bands_plain(plain_rows(rows), x_cutoff, 1);
  const VectorTable table = table_of(rows);
  for (int threads : {1, 2, 8}) {
    const Bands fast = build_bands(table.rows, table.side, x_cutoff, threads);
    EXPECT_EQ(fast.index.members, plain.index.members);
    EXPECT_EQ(fast.index.band_begin, plain.index.band_begin);
    // Comparing bytes tells 0.0 from -0.0 and lets a NaN match itself, which == would not.
    EXPECT_EQ(std::memcmp(&fast.index.band0_z, &plain.index.band0_z, sizeof(double)), 0);
    EXPECT_EQ(fast.vof_count, plain.vof_count);
    // A floating-point sum depends on the order of addition, so equal bits here mean that
    // splitting the work over threads must not change the rounding.
    EXPECT_EQ(std::memcmp(&fast.area_total, &plain.area_total, sizeof(double)), 0);
  }
  return plain;
}

using Lists = std::vector<std::vector<std::uint32_t>>;

TEST(BandBuilding, ExamplesOfTheBandTolerance) {
  struct Case {
    const char* what;
    std::vector<VectorRow> rows;
    Lists expected;
  };
  // The reach of a band grows with z: a step of 0.0005 joins at z 10, while 0.0001 opens a new
  // band at 0.5. It is measured from the band's reference, so 1.00012 leaves the band of 1.0
  // although 1.00006 lies between them.
  const std::vector<Case> cases = {
      {"0.50004 joins 0.5, 0.5001 opens a band",
       {row_at(0.5, 0), row_at(0.50004, 0), row_at(0.5001, 0)},
       {{0, 1}, {2}}},
      {"negative z behaves like positive z", {row_at(-0.50004, 0), row_at(-0.5, 0)}, {{0, 1}}},
      {"the reference stays fixed while a band fills",
       {row_at(1.0, 0), row_at(1.00006, 0), row_at(1.00012, 0), row_at(1.00016, 0)},
       {{0, 1}, {2, 3}}},
      {"at z 0 only an equal z shares the band",
       {row_at(0.0, 0), row_at(0.0, 0), row_at(1e-300, 0)},
       {{0, 1}, {2}}},
      {"lowest z in phase 1, first interface vector out of reach: band 0 empty",
       {row_at(0.2, 1), row_at(0.3, 0), row_at(0.3, 0.5)},
       {{}, {1, 2}}},
      {"lowest z in phase 1 but within reach: the vector joins band 0",
       {row_at(10.0, -1), row_at(10.0005, 0)},
       {{1}}},
      {"rows outside the interface never touch the reference",
       {row_at(1.0, 0), row_at(5.0, 1), row_at(1.00005, 0)},
       {{0, 2}}},
      {"a NaN phase is an interface vector, any value but -1 and 1 is",
       {row_at(1, nan_value), row_at(1, -0.25), row_at(1, 1.0), row_at(1, -1.0), row_at(1, 2)},
       {{0, 1, 4}}},
      {"x below the cut-off", {row_at(1, 0, 0.999), row_at(1, 0, 1.0)}, {{1}}},
      {"a NaN z opens a band of its own, and so does the next z",
       {row_at(1, 0), row_at(nan_value, 0), row_at(1, 0)},
       {{0}, {1}, {2}}},
      {"no interface vector", {row_at(1, 1), row_at(2, -1)}, {{}}},
      {"no rows", {}, {{}}},
  };
  for (const Case& c : cases) {
    const Bands bands = checked_bands(c.rows, 1.0);
    EXPECT_EQ(bands_of(bands.index), c.expected) << c.what;
    // Each selected vector sits in exactly one band, so the list sizes add up to vof_count.
    std::size_t members = 0;
    for (const auto& list : c.expected) members += list.size();
    EXPECT_EQ(bands.vof_count, static_cast<std::int64_t>(members)) << c.what;
    if (!c.rows.empty()) {
      // Band 0 takes its z from the first row even when that row is no interface vector. A case
      // starting with a NaN z would fail here, since NaN equals nothing.
      EXPECT_EQ(bands.index.band0_z, c.rows[0].z) << c.what;
    }
  }
}

TEST(BandBuilding, CountAndAreaOfTheInterfaceVectors) {
  // Only the first and third rows count, 0.25 + 0.5 = 0.75, which is exact in binary. The second
  // has phase 1 and the fourth has x 0.5, below the cut-off.
  const std::vector<VectorRow> rows = {row_at(1, 0, 1, 0.25), row_at(1, 1, 1, 100),
                                       row_at(2, 0.5, 1, 0.5), row_at(3, 0, 0.5, 100)};
  const Bands bands = checked_bands(rows, 1.0);
  EXPECT_EQ(bands.vof_count, 2);
  EXPECT_EQ(bands.area_total, 0.75);
}

TEST(BandBuilding, NaNCutoffSelectsNothing) {
  const Bands bands = checked_bands({row_at(1, 0), row_at(2, 0)}, nan_value);
  EXPECT_EQ(bands.vof_count, 0);
  // Band 0 exists even when nothing is selected.
  EXPECT_EQ(bands.index.band_count(), 1);
  EXPECT_EQ(bands.area_total, 0.0);
}

TEST(BandBuilding, AreaTextHasNoLineBreak) {
  EXPECT_EQ(area_text(0.25, 12.5), "0.25 12.5");
  // The volatile keeps the division at run time, because a NaN folded by the compiler may carry
  // the other sign and print without the minus.
  volatile double zero = 0.0;
  EXPECT_EQ(area_text(zero / zero, 0.0), "-nan 0");
  EXPECT_EQ(area_text(1e-5, 123456789.0), "1e-05 1.23457e+08");
}

TEST(BandBuilding, ParallelTestGivesTheSameBandsOnLargeTables) {
  std::mt19937_64 random(3);
  std::uniform_int_distribution<int> level(0, 400);
  std::uniform_int_distribution<int> phase(-1, 2);
  std::uniform_real_distribution<double> x(0, 2);
  std::vector<VectorRow> rows(350000);
  for (VectorRow& r : rows) {
    // z takes 401 levels from -2 to 2, so many rows share each level and bands fill across thread
    // boundaries.
    r = row_at(level(random) * 0.01 - 2.0, phase(random) == 2 ? 0.5 : phase(random), x(random),
               x(random));
  }
  std::sort(rows.begin(), rows.end(),
            [](const VectorRow& a, const VectorRow& b) { return a.z < b.z; });
  const Bands bands = checked_bands(rows, 0.5);
  EXPECT_GT(bands.index.band_count(), 100);
}

}  // namespace
}  // namespace vof::gapfinder
