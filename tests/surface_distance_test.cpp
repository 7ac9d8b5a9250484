// The distances to the reconstructed interface: the same bits as the plain
// twin (every search a look at every piece) and at every thread count, on
// structured fields uniform and stretched, in any row order, with repeated
// rows, NaN rows and noisy fractions; and the rules for NaN, signs, no
// interface and a table without fractions.

#include "vof_distance/surface_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "common/tool_error.h"
#include "vof_distance/surface_distance_plain.h"

namespace vof {
namespace {

struct Field {
  std::vector<double> x, y, z, weight, phase;
  SurfaceColumns columns() const { return {x, y, z, weight, phase}; }
  void add(double xi, double yi, double zi, double w, double p) {
    x.push_back(xi);
    y.push_back(yi);
    z.push_back(zi);
    weight.push_back(w);
    phase.push_back(p);
  }
};

std::vector<double> faces(int n, bool stretched) {
  std::vector<double> f{0.0};
  for (int i = 0; i < n; ++i) f.push_back(f.back() + (stretched ? 1.0 + 0.3 * std::sin(i) : 1.0));
  return f;
}

// A ball of the +1 phase on an n^3 grid, fractions from 4^3 samples per
// cell, then the rows shuffled; `noise` of the interface cells get a random
// fraction instead. A `centred` ball on a uniform grid of even n has its
// centre on a grid corner: the field is the same mirrored, and rows on its
// planes of symmetry are equally near to mirrored centroids and pieces.
Field ball_field(int n, bool stretched, std::uint64_t seed, double noise, bool centred = false) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto fx = faces(n, stretched);
  const auto fy = faces(n, false);
  const auto fz = faces(n, stretched);
  const double shift[2] = {0.4 + 0.2 * unit(random), 0.4 + 0.2 * unit(random)};
  const double c[3] = {fx.back() * (centred ? 0.5 : shift[0]), fy.back() * 0.5,
                       fz.back() * (centred ? 0.5 : shift[1])};
  const double radius = 0.3 * n;
  Field field;
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        int inside = 0;
        for (int s = 0; s < 64; ++s) {
          const double px = fx[i] + (fx[i + 1] - fx[i]) * ((s % 4) + 0.5) / 4.0;
          const double py = fy[j] + (fy[j + 1] - fy[j]) * (((s / 4) % 4) + 0.5) / 4.0;
          const double pz = fz[k] + (fz[k + 1] - fz[k]) * ((s / 16) + 0.5) / 4.0;
          inside += std::hypot(px - c[0], py - c[1], pz - c[2]) < radius ? 1 : 0;
        }
        double f = inside / 64.0;
        if (f > 0.0 && f < 1.0 && unit(random) < noise) f = unit(random);
        field.add(0.5 * (fx[i] + fx[i + 1]), 0.5 * (fy[j] + fy[j + 1]), 0.5 * (fz[k] + fz[k + 1]),
                  (fx[i + 1] - fx[i]) * (fy[j + 1] - fy[j]) * (fz[k + 1] - fz[k]), 2.0 * f - 1.0);
      }
    }
  }
  std::vector<std::size_t> order(field.x.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  Field shuffled;
  for (const std::size_t r : order) {
    shuffled.add(field.x[r], field.y[r], field.z[r], field.weight[r], field.phase[r]);
  }
  return shuffled;
}

void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a[r]), std::bit_cast<std::uint64_t>(b[r])) << r;
  }
}

struct FieldCase {
  int n;
  bool stretched;
  double noise;
  bool centred = false;
};

class SurfaceDistanceTwins : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SurfaceDistanceTwins, FastEqualsPlainAtEveryThreadCount) {
  const FieldCase c = GetParam();
  Field field =
      ball_field(c.n, c.stretched, 17 + static_cast<std::uint64_t>(c.n), c.noise, c.centred);
  // A repeated row, a NaN phase and a NaN position.
  field.add(field.x[5], field.y[5], field.z[5], field.weight[5], field.phase[5]);
  field.phase[3] = std::numeric_limits<double>::quiet_NaN();
  field.y[4] = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> plain = surface_signed_distances_plain(field.columns());
  for (const unsigned threads : {1u, 3u, 8u}) {
    expect_same_bits(surface_signed_distances(field.columns(), threads), plain);
  }
  // Only the rows within a distance asked for: the same bits for each of
  // them, every other row beyond it by its side, NaN still NaN.
  double largest = 0;
  for (const double d : plain) largest = std::isnan(d) ? largest : std::max(largest, std::abs(d));
  for (const double max_distance : {0.0, 0.02 * largest, 0.3 * largest}) {
    const std::vector<double> near_plain =
        surface_signed_distances_plain(field.columns(), max_distance);
    for (const unsigned threads : {1u, 3u}) {
      const std::vector<double> near =
          surface_signed_distances(field.columns(), threads, max_distance);
      expect_same_bits(near, near_plain);
      for (std::size_t r = 0; r < plain.size(); ++r) {
        if (std::isnan(plain[r]) || max_distance >= std::abs(plain[r])) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(near[r]), std::bit_cast<std::uint64_t>(plain[r]))
              << r << " " << max_distance;
        } else {
          ASSERT_FALSE(max_distance >= std::abs(near[r])) << r << " " << max_distance;
        }
      }
    }
  }
  EXPECT_TRUE(std::isnan(plain[3]));
  EXPECT_TRUE(std::isnan(plain[4]));
  for (std::size_t r = 0; r < plain.size(); ++r) {
    if (std::isnan(field.phase[r]) || std::isnan(field.y[r])) continue;
    ASSERT_TRUE(std::isfinite(plain[r]));
    if (field.phase[r] != 0.0) {
      EXPECT_EQ(plain[r] < 0.0, field.phase[r] < 0.0) << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, SurfaceDistanceTwins,
                         ::testing::Values(FieldCase{10, false, 0.0}, FieldCase{12, true, 0.0},
                                           FieldCase{11, false, 0.3}, FieldCase{9, true, 1.0},
                                           // Many blocks of rows, and exact ties.
                                           FieldCase{20, false, 0.0, true}));

TEST(SurfaceDistance, ScatteredRowsGiveTheSameBitsAsThePlainTwin) {
  // No grid: every coordinate is its own line, the lattice is sparse and
  // nearly every neighbour is missing; the results are still defined.
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Field field;
  for (int r = 0; r < 600; ++r) {
    const double x = 10.0 * unit(random);
    const double y = 10.0 * unit(random);
    const double z = 10.0 * unit(random);
    const double phase = unit(random) < 0.3 ? 2.0 * unit(random) - 1.0 : (x < 5.0 ? 1.0 : -1.0);
    field.add(x, y, z, 0.5 + unit(random), phase);
  }
  const std::vector<double> plain = surface_signed_distances_plain(field.columns());
  for (const unsigned threads : {1u, 4u}) {
    expect_same_bits(surface_signed_distances(field.columns(), threads), plain);
  }
  for (const double d : plain) EXPECT_TRUE(std::isfinite(d));
}

TEST(SurfaceDistance, APlaneIsRecoveredUpToTheGridEdge) {
  // +1 phase below z = 0.3 x + 0.2 y + 5.37 on a 12^3 grid of unit cells:
  // the distances are the plane's, to the fractions' sampling, in the
  // interior (from the heights) and at the grid's edge (from the fit).
  const double n[3] = {0.3, 0.2, -1.0};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  Field field;
  std::vector<double> truth;
  for (int k = 0; k < 12; ++k) {
    for (int j = 0; j < 12; ++j) {
      for (int i = 0; i < 12; ++i) {
        // The fraction below the plane in the cell, from 40^2 columns.
        double f = 0.0;
        for (int s = 0; s < 1600; ++s) {
          const double px = i + ((s % 40) + 0.5) / 40.0;
          const double py = j + ((s / 40) + 0.5) / 40.0;
          f += std::clamp(0.3 * px + 0.2 * py + 5.37 - k, 0.0, 1.0) / 1600.0;
        }
        field.add(i + 0.5, j + 0.5, k + 0.5, 1.0, 2.0 * f - 1.0);
        truth.push_back((n[0] * (i + 0.5) + n[1] * (j + 0.5) + n[2] * (k + 0.5) + 5.37) / length);
      }
    }
  }
  const std::vector<double> d = surface_signed_distances(field.columns(), 2);
  for (std::size_t r = 0; r < d.size(); ++r) {
    const bool interior = field.x[r] > 3 && field.x[r] < 9 && field.y[r] > 3 && field.y[r] < 9;
    // Near the edge only rows whose foot on the plane lies inside the grid.
    if (std::fabs(truth[r]) < (interior ? 3.0 : 1.0)) {
      EXPECT_NEAR(d[r], truth[r], interior ? 1e-3 : 5e-3)
          << field.x[r] << " " << field.y[r] << " " << field.z[r];
    }
  }
}

TEST(SurfaceDistance, OneInterfaceCellIsItsCentre) {
  // No gradient to cut along: the piece is the cell's centre.
  Field field;
  for (int i = 0; i < 5; ++i) field.add(i, 0.0, 0.0, 1.0, i == 2 ? -0.4 : -1.0);
  const std::vector<double> d = surface_signed_distances(field.columns(), 1);
  EXPECT_EQ(d, (std::vector<double>{-2.0, -1.0, -0.0, -1.0, -2.0}));
}

TEST(SurfaceDistance, NoInterfaceGivesInfinityBySide) {
  Field field;
  field.add(0.0, 0.0, 0.0, 1.0, 1.0);
  field.add(1.0, 0.0, 0.0, 1.0, -1.0);
  field.add(2.0, 0.0, 0.0, 1.0, std::numeric_limits<double>::quiet_NaN());
  field.add(3.0, 0.0, 0.0, 1.0, 1.5);  // an interface row, but full: no piece
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> d = surface_signed_distances(field.columns(), 4);
  EXPECT_EQ(d[0], inf);
  EXPECT_EQ(d[1], -inf);
  EXPECT_TRUE(std::isnan(d[2]));
  EXPECT_EQ(d[3], inf);
  // With an interface, a row at an infinite position is infinitely far.
  field.add(4.0, 0.0, 0.0, 1.0, -0.5);
  field.add(-inf, 0.0, 0.0, 1.0, -1.0);
  const std::vector<double> far = surface_signed_distances(field.columns(), 4);
  EXPECT_EQ(far[5], -inf);
  EXPECT_TRUE(std::isfinite(far[0]));
  EXPECT_TRUE(surface_signed_distances({}, 4).empty());
}

TEST(SurfaceDistance, InterfaceRowsWithoutFractionsAreRefused) {
  Field field;
  field.add(0.0, 0.0, 0.0, 1.0, 1.0);
  field.add(1.0, 0.0, 0.0, 1.0, 0.0);
  field.add(2.0, 0.0, 0.0, 1.0, 0.0);
  field.add(3.0, 0.0, 0.0, 1.0, -1.0);
  EXPECT_THROW(surface_signed_distances(field.columns(), 1), ToolError);
  EXPECT_THROW(surface_signed_distances_plain(field.columns()), ToolError);
  // One fraction is enough; the rows of phase 0 then count as half full.
  field.phase[2] = -0.5;
  const std::vector<double> d = surface_signed_distances(field.columns(), 1);
  EXPECT_GE(d[1], 0.0);
  EXPECT_LT(d[2], 0.0);
  EXPECT_GT(d[0], 0.0);
  EXPECT_LT(d[3], 0.0);
}

TEST(SurfaceDistance, ColumnsOfDifferentLengthsAreRefused) {
  const std::vector<double> three{0.0, 1.0, 2.0};
  const std::vector<double> two{0.0, 1.0};
  EXPECT_THROW(surface_signed_distances({three, three, three, three, two}, 1), ToolError);
}

TEST(SurfaceDistance, AFlatTableTakesTheMissingWidthFromTheWeight) {
  // One layer in z, cells 1 x 1 x 0.1 (weight 0.1): a vertical interface at
  // x = 4.25 (+1 phase on the left); the row at x = 6.5 is 2.25 from it.
  Field field;
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 8; ++i) {
      const double f = std::clamp(4.25 - i, 0.0, 1.0);
      field.add(i + 0.5, j + 0.5, 0.05, 0.1, 2.0 * f - 1.0);
    }
  }
  const std::vector<double> d = surface_signed_distances(field.columns(), 1);
  for (std::size_t r = 0; r < d.size(); ++r) {
    EXPECT_NEAR(d[r], 4.25 - field.x[r], 1e-6) << r;
  }
}

}  // namespace
}  // namespace vof
