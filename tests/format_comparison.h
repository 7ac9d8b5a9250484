#pragma once

// Shared checks of the fast number formatting against the C library's
// printf, for the quick and the long test runs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/number_format.h"
#include "tests/support/number_format_reference.h"

namespace vof::format_test {

inline std::string fast_g(double v) {
  char text[max_g_chars];
  return {text, format_g(text, v)};
}

inline std::string printf_g(double v) {
  char text[max_g_chars];
  return {text, format_g_reference(text, v)};
}

inline std::string fast_fixed(double v, int decimals) {
  char text[max_fixed_chars];
  return {text, format_fixed(text, v, decimals)};
}

inline std::string printf_fixed(double v, int decimals) {
  char text[max_fixed_chars];
  return {text, format_fixed_reference(text, v, decimals)};
}

// Counts the values among `count` whose "%g" or fixed text differs from
// printf's, and reports the first few with their bits.
class Mismatches {
 public:
  void check_g(double v) {
    const std::string fast = fast_g(v);
    const std::string expected = printf_g(v);
    if (fast != expected) report("%g", v, fast, expected);
  }

  void check_fixed(double v, int decimals) {
    const std::string fast = fast_fixed(v, decimals);
    const std::string expected = printf_fixed(v, decimals);
    if (fast != expected) report(decimals == 3 ? "%0.3f" : "%0.<d>f", v, fast, expected);
  }

  long count() const { return count_; }

 private:
  void report(const char* conversion, double v, const std::string& fast,
              const std::string& expected) {
    if (count_++ < 10) {
      ADD_FAILURE() << conversion << " of " << std::hexfloat << v << " (bits " << std::hex
                    << std::bit_cast<std::uint64_t>(v) << "): got '" << fast << "', printf gives '"
                    << expected << "'";
    }
  }

  long count_ = 0;
};

// A short decimal such as "-3.0705e-12": the values that real tables hold,
// and the ones whose digits sit right at a rounding boundary.
inline double random_nice_decimal(std::mt19937_64& random) {
  const int digits = 1 + static_cast<int>(random() % 9);
  std::uint64_t mantissa = random() % 1000000000ull;
  for (int i = digits; i < 9; ++i) mantissa /= 10;
  const int exponent = static_cast<int>(random() % 50) - 25;
  char text[64];
  std::snprintf(text, sizeof text, "%s%llue%d", random() % 2 ? "-" : "",
                static_cast<unsigned long long>(mantissa), exponent);
  return std::strtod(text, nullptr);
}

// One ulp below, at or above `tie`.
inline double near(double tie, std::mt19937_64& random) {
  switch (random() % 3) {
    case 0:
      return tie;
    case 1:
      return std::nextafter(tie, 0.0);
    default:
      return std::nextafter(tie, INFINITY);
  }
}

// A value at or next to the midpoint between two 6-digit "%g" results.
inline double random_g_tie_neighbour(std::mt19937_64& random) {
  const auto digits = static_cast<double>(100000 + random() % 900000);
  const int exponent = static_cast<int>(random() % 40) - 20;
  return near((digits + 0.5) * std::pow(10.0, exponent), random);
}

// A value at or next to the midpoint between two results with `decimals`
// decimals.
inline double random_fixed_tie_neighbour(std::mt19937_64& random, int decimals) {
  const auto units = static_cast<double>(random() % 100000000);
  return near((units + 0.5) / std::pow(10.0, decimals), random);
}

// Random mantissa bits at a magnitude that fixed output shows in full
// digits (about 1e-12 to 1e15), with either sign.
inline double random_fixed_magnitude_bits(std::mt19937_64& random) {
  const std::uint64_t bits = random();
  const std::uint64_t exponent = 1023 - 40 + (bits >> 52) % 90;
  return std::bit_cast<double>((bits & 0x800fffffffffffffull) | (exponent << 52));
}

// Checks `count` values of each kind for "%g" (random bit patterns over the
// whole range, nice decimals, tie neighbours) and for the fixed conversions
// with random decimals (the same kinds, bit patterns mostly at magnitudes
// that fixed output shows in full).
inline long mismatches_in_random_run(std::uint64_t seed, long count) {
  std::mt19937_64 random(seed);
  Mismatches mismatches;
  for (long i = 0; i < count; ++i) {
    const double bits = std::bit_cast<double>(random());
    mismatches.check_g(bits);
    mismatches.check_g(random_nice_decimal(random));
    mismatches.check_g(random_g_tie_neighbour(random));
    const int decimals = static_cast<int>(random() % 10);
    mismatches.check_fixed(i % 16 == 0 ? bits : random_fixed_magnitude_bits(random), decimals);
    mismatches.check_fixed(random_nice_decimal(random), decimals);
    mismatches.check_fixed(random_fixed_tie_neighbour(random, decimals), decimals);
  }
  return mismatches.count();
}

}  // namespace vof::format_test
