#include "common/half_power.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/float_bits.h"

namespace vof::gapfinder {
namespace {

using test_support::bits_of;

// Compares half_power with pow(v, 0.5), bit for bit, on `count` values
// that `next` makes; returns the number of differences (and reports the first).
template <class Next>
std::uint64_t differences(std::uint64_t count, Next next) {
  std::uint64_t different = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double v = next();
    if (bits_of(half_power(v)) != bits_of(std::pow(v, 0.5))) {
      if (different++ == 0) ADD_FAILURE() << "differs at " << std::hexfloat << v;
    }
  }
  return different;
}

TEST(HalfPower, SpecialValuesAreThoseOfPow) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           4.0,
                           2.0,
                           0.25,
                           -1.0,
                           -4.0,
                           inf,
                           -inf,
                           nan,
                           -nan,
                           0x1p-1074,
                           0x1p-1022,
                           0x1p-1000,
                           0x1.fffffffffffffp-1001,
                           0x1p-900,
                           0x1.fffffffffffffp-901,
                           0x1p1000,
                           0x1.0000000000001p1000,
                           0x1.fffffffffffffp1023,
                           11111.1,
                           1e-300,
                           1e300,
                           std::nextafter(1.0, 2.0),
                           std::nextafter(1.0, 0.0)};
  for (const double v : values) {
    EXPECT_EQ(bits_of(half_power(v)), bits_of(std::pow(v, 0.5))) << std::hexfloat << v;
  }
}

// The residual without fma is fma's, over the whole range the square root
// answers in, at both ends of it, and where the root is a power of two.
TEST(HalfPower, ResidualIsThatOfFma) {
  std::mt19937_64 random(20261224);
  std::vector<double> values = {0x1p-900,
                                0x1p1000,
                                0x1.fffffffffffffp999,
                                0x1.0000000000001p-900,
                                1.0,
                                4.0,
                                0x1.fffffffffffffp-1,
                                2.0,
                                0x1.0000000000001p0};
  for (int i = 0; i < 2'000'000; ++i) {
    const std::uint64_t exponent = 1023 - 900 + random() % 1901;
    values.push_back(std::bit_cast<double>((random() >> 12) | (exponent << 52)));
  }
  std::uint64_t different = 0;
  for (const double v : values) {
    const double root = std::sqrt(v);
    if (bits_of(root_residual(v, root)) != bits_of(std::fma(-root, root, v))) {
      if (different++ == 0) ADD_FAILURE() << "differs at " << std::hexfloat << v;
    }
  }
  EXPECT_EQ(different, 0u);
}

// Any bit pattern, then patterns in the range where the square root answers,
// then squared distances of the kind the distance search gives.
TEST(HalfPower, RandomValuesAreThoseOfPow) {
  std::mt19937_64 random(20261222);
  EXPECT_EQ(differences(2'000'000, [&] { return std::bit_cast<double>(random()); }), 0u);
  EXPECT_EQ(differences(4'000'000,
                        [&] {
                          const std::uint64_t exponent = 1023 - 1000 + random() % 2000;
                          return std::bit_cast<double>((random() >> 12) | (exponent << 52));
                        }),
            0u);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  EXPECT_EQ(differences(2'000'000,
                        [&] {
                          const double dx = coordinate(random), dy = coordinate(random),
                                       dz = coordinate(random) * 1e-3;
                          return ((dx * dx) + (dy * dy)) + (dz * dz);
                        }),
            0u);
}

// Values whose exact root lies a chosen distance from a double: near the
// 0.45-unit edge where the square root stops answering, and near the
// midpoints where pow and the square root part.
TEST(HalfPower, RootsNearTheEdgeAndNearMidpointsAreThoseOfPow) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> near_edge(0.43, 0.47), near_midpoint(0.49, 0.5);
  for (auto* offsets : {&near_edge, &near_midpoint}) {
    std::uint64_t pow_differs_from_sqrt = 0;
    const std::uint64_t different = differences(1'000'000, [&] {
      // root (1 + k/2^52), then a value whose root is offset units above it:
      // (root + offset unit)^2 rounded.
      const double root = std::bit_cast<double>((random() >> 12) | (std::uint64_t{1023} << 52));
      const double unit = 0x1p-52;
      const double offset = (*offsets)(random) * (random() % 2 ? 1 : -1);
      const double v = std::fma(root, root, 2 * root * offset * unit);
      pow_differs_from_sqrt += bits_of(std::pow(v, 0.5)) != bits_of(std::sqrt(v));
      return v;
    });
    EXPECT_EQ(different, 0u);
    // The midpoint values do reach the case the square root must not answer.
    if (offsets == &near_midpoint) {
      EXPECT_GT(pow_differs_from_sqrt, 0u);
    }
  }
}

}  // namespace
}  // namespace vof::gapfinder
