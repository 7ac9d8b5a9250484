/*
 * Compares half_power with pow bit for bit on random positive doubles, each thread drawing from
 * its own seeded generator and counting its own differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "common/half_power.h"
#include "tests/support/float_bits.h"

namespace vof::gapfinder {
namespace {

using test_support::bits_of;

// Many more random values, spread over the cores .
TEST(HalfPowerSlow, HalfABillionRandomValuesAreThoseOfPow) {
  // hardware_concurrency may return 0, which would leave no threads and divide by zero below.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::uint64_t> counts(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::mt19937_64 random(1000 + t);
      std::uint64_t different = 0;
      const std::uint64_t n = 500'000'000 / threads;
      for (std::uint64_t i = 0; i < n; ++i) {
        // Biased exponents 23 to 2022 give values from 2^-1000 to just under 2^1000, so no zero,
        // subnormal, infinity or NaN.
        const std::uint64_t exponent = 1023 - 1000 + random() % 2000;
        const double v = std::bit_cast<double>((random() >> 12) | (exponent << 52));
        different += bits_of(half_power(v)) != bits_of(std::pow(v, 0.5));
      }
      // Each thread writes only its own element, so no lock is needed; the counts are read after
      // the joins.
      counts[t] = different;
    });
  }
  for (auto& t : pool) t.join();
  for (const std::uint64_t c : counts) EXPECT_EQ(c, 0u);
}

}  // namespace
}  // namespace vof::gapfinder
