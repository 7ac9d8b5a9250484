/*
 * Checks fast_g and fast_fixed, both against spelled-out texts and, through a Mismatches tally,
 * against printf. Two builders supply the hard inputs: special_values for zeros, NaNs, infinities
 * and extremes, and boundary_values for ties and powers. The comparison tests feed these through
 * check_g or check_fixed and expect a count of zero only after the loop, so one bad value does not
 * stop the rest from being tried. The random tests at the end use fixed seeds, so a failure can be
 * reproduced.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/format_comparison.h"

namespace vof::format_test {
namespace {

const int fixed_decimals[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Values where digits or style change: zeros, the non-finite values with
// both signs, the extremes, and subnormals.
std::vector<double> special_values() {
  const double zero = 0.0;
  // IEEE 754 leaves the sign of the NaN from 0/0 open. x86 sets it, and the "-nan" texts expected
  // further down rely on that. Negating flips the bit, so the list holds both signs.
  const double nan = zero / zero;  // the sign-bit-set NaN that the tools produce
  std::vector<double> values = {0.0,
                                -0.0,
                                nan,
                                -nan,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_MIN,
                                std::nextafter(DBL_MIN, 0.0),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                3 * std::numeric_limits<double>::denorm_min(),
                                4.9406564584124654e-320,
                                -123456789.0,
                                -41152263.0};
  return values;
}

// Rounding ties of "%g" and of the fixed conversions, and values just
// around the points where "%g" changes between its two styles.
std::vector<double> boundary_values() {
  std::vector<double> values = {
      0.5,      1.5,      2.5,         3.5,          0.125,         0.375,        0.0005,
      0.00015,  0.00025,  0.0015,      1.0005,       2.0005,        999999.5,     9999995,
      99999.95, 123456.5, 1234565,     9.9999995e-5, 9.99999949e-5, 9.9999995e-6, 1e-5,
      1e-4,     1e16,     1e17,        1e21,         1e22,          1e23,         9.999995e15,
      0.1,      0.2,      0.3,         1e-300,       1e300,         5e-324,       1.2345650,
      2.5e-5,   4.5e-7,   0.049999995, 1234.5,       0.00044445,    8.5,          -0.0005,
      -0.00049, -0.5,     -1.5,        -2.5};
  // The range runs past both ends of double on purpose. From e = -324 down the power is 0, whose
  // upper neighbour is the smallest subnormal; from e = 309 up it is infinity, whose lower
  // neighbour is DBL_MAX.
  for (int e = -330; e <= 310; ++e) {
    const double power = std::pow(10.0, e);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, INFINITY));
    // The largest value that still rounds down to six digits, and its neighbours.
    const double below_carry = 9.999995 * power;
    // At e = 5 this is about 999999.5, where rounding to six digits carries into 1e+06 and so
    // changes the style as well as the digits.
    values.push_back(below_carry);
    values.push_back(std::nextafter(below_carry, 0.0));
    values.push_back(std::nextafter(below_carry, INFINITY));
  }
  // These exponents span the smallest subnormal, 2^-1074, to the top binade. 1.5 * 2^1023 is still
  // finite.
  for (int e = -1074; e <= 1023; ++e) {
    values.push_back(std::ldexp(1.0, e));
    values.push_back(std::ldexp(1.5, e));
  }
  return values;
}

TEST(FormatG, SpecialValuesMatchPrintf) {
  Mismatches mismatches;
  for (double v : special_values()) mismatches.check_g(v);
  EXPECT_EQ(mismatches.count(), 0);
}

TEST(FormatG, NegativeNanIsWrittenWithItsSign) {
  const double zero = 0.0;
  EXPECT_EQ(fast_g(zero / zero), "-nan");
  EXPECT_EQ(fast_g(-(zero / zero)), "nan");
  EXPECT_EQ(fast_g(-0.0), "-0");
  EXPECT_EQ(fast_g(-INFINITY), "-inf");
}

TEST(FormatG, BoundariesAndTiesMatchPrintf) {
  Mismatches mismatches;
  for (double v : boundary_values()) {
    mismatches.check_g(v);
    // The builder's values are mostly positive, so the negated pass covers the sign, including
    // -0.0 from the powers that underflow.
    mismatches.check_g(-v);
  }
  EXPECT_EQ(mismatches.count(), 0);
}

TEST(FormatG, WritesTheCommonShapes) {
  // A few texts spelled out, so that a failure reads without printf at hand.
  const std::pair<double, const char*> cases[] = {{0.25, "0.25"},
                                                  {12.5, "12.5"},
                                                  {100, "100"},
                                                  {123456, "123456"},
                                                  {1234567, "1.23457e+06"},
                                                  {0.0001, "0.0001"},
                                                  {0.00001234, "1.234e-05"},
                                                  {-3.14159265, "-3.14159"},
                                                  {1e100, "1e+100"},
                                                  {2.5e-300, "2.5e-300"},
                                                  {999999.5, "1e+06"},
                                                  {0.5, "0.5"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(fast_g(value), text) << value;
}

TEST(FormatFixed, SpecialValuesMatchPrintf) {
  Mismatches mismatches;
  for (int decimals : fixed_decimals) {
    for (double v : special_values()) mismatches.check_fixed(v, decimals);
  }
  EXPECT_EQ(mismatches.count(), 0);
}

TEST(FormatFixed, NegativeZeroAndNegativeValuesThatRoundToZeroKeepTheSign) {
  EXPECT_EQ(fast_fixed(-0.0, 3), "-0.000");
  // The sign comes from the input's sign bit, not from the rounded digits, which are all zero
  // here.
  EXPECT_EQ(fast_fixed(-0.0004, 3), "-0.000");
  EXPECT_EQ(fast_fixed(-41152263.0, 4), "-41152263.0000");
  const double zero = 0.0;
  EXPECT_EQ(fast_fixed(zero / zero, 4), "-nan");
}

TEST(FormatFixed, BoundariesAndTiesMatchPrintf) {
  Mismatches mismatches;
  for (int decimals : fixed_decimals) {
    for (double v : boundary_values()) {
      mismatches.check_fixed(v, decimals);
      mismatches.check_fixed(-v, decimals);
    }
    // Exact binary ties at this precision: k + 1/2 units of the last place,
    // for halves that a double holds exactly.
    for (int k = 0; k < 2000; ++k) {
      // The division rounds, so this is often only close to a tie: 0.5 / 100 is not exactly 0.005.
      // It tests values a hair to either side.
      const double tie = (k + 0.5) / std::pow(10.0, decimals);
      mismatches.check_fixed(tie, decimals);
      // This one is exact: (2k + 1) / 2^(decimals + 1), scaled by 10^decimals, is an odd number
      // over 2. With decimals = 2, k = 0 gives 0.125, or 12.5 hundredths, and k = 1 gives 0.375,
      // or 37.5.
      mismatches.check_fixed(std::ldexp(2 * k + 1, -decimals - 1), decimals);
    }
  }
  EXPECT_EQ(mismatches.count(), 0);
}

TEST(FormatFixed, RoundsTheExactBinaryValueHalfToEven) {
  EXPECT_EQ(fast_fixed(0.125, 2), "0.12");  // exact tie, even digit kept
  EXPECT_EQ(fast_fixed(0.375, 2), "0.38");  // exact tie, rounded to even
  EXPECT_EQ(fast_fixed(2.5, 0), "2");
  EXPECT_EQ(fast_fixed(3.5, 0), "4");
  EXPECT_EQ(fast_fixed(0.0005, 3), "0.001");    // just above the tie in binary
  EXPECT_EQ(fast_fixed(0.00015, 4), "0.0001");  // just below the tie in binary
  // The carry runs through all the nines and adds an integer digit.
  EXPECT_EQ(fast_fixed(9.99995, 4), "10.0000");
}

TEST(FormatRandom, BitPatternsNiceDecimalsAndTiesMatchPrintf) {
  EXPECT_EQ(mismatches_in_random_run(20240601, 400000), 0);
}

TEST(FormatRandom, MillionsOfBitPatternsMatchPrintfInG) {
  std::mt19937_64 random(77);
  Mismatches mismatches;
  // Raw 64-bit patterns spread evenly over sign and exponent, so tiny and huge magnitudes are as
  // frequent as ordinary ones. About one in 2048 has the all-ones exponent and is nearly always a
  // NaN with an arbitrary payload.
  for (long i = 0; i < 4'000'000; ++i) mismatches.check_g(std::bit_cast<double>(random()));
  EXPECT_EQ(mismatches.count(), 0);
}

}  // namespace
}  // namespace vof::format_test
