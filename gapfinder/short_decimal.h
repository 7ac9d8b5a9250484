#pragma once

// A double kept in 30 bits when it is the value of a decimal of at most
// seven significant digits, as the solvers' text mostly is (six digits of
// "%g"): the digits m (below 2^24), a power of ten e and the sign, with
// the value m / 10^e (or m * 10^-e). m and every power used are exact
// doubles, so the one division or product rounds once, as a correctly
// rounded reading of the decimal text does: the value comes back bit for
// bit. A double that no such code gives back (more digits, NaN, infinity,
// a magnitude below 1e-16 or from 1e16 on, a subnormal) has none; the caller
// keeps it whole. The encoder only chooses the code; whether it fits is
// decided by decoding it and comparing the bits, so a wrong guess of the
// digits costs room, never a changed value.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace vof::gapfinder {

inline constexpr std::uint32_t short_decimal_bits = 30;

namespace short_decimal_detail {

inline constexpr int mantissa_bits = 24;
inline constexpr std::uint32_t mantissa_mask = (std::uint32_t{1} << mantissa_bits) - 1;
// e in [lowest_power, lowest_power + 31], stored as e - lowest_power in 5 bits.
inline constexpr int lowest_power = -9;
inline constexpr int highest_power = 22;  // 10^22 is the last exact power of ten
inline constexpr std::uint32_t sign_bit = std::uint32_t{1} << 29;

// 10^k for k in 0..22, every one exact.
inline constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^k for k in -17..16, to tell which decade a magnitude lies in; the
// negative ones are not exact, which only moves a guess at a decade's edge.
inline constexpr int decade_low = -17;
inline constexpr double decades[] = {1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,
                                     1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,
                                     1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,
                                     1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16};

inline double magnitude_of(std::uint32_t code) {
  const auto m = static_cast<double>(code & mantissa_mask);
  const int e = static_cast<int>((code >> mantissa_bits) & 31) + lowest_power;
  return e >= 0 ? m / exact_powers[e] : m * exact_powers[-e];
}

}  // namespace short_decimal_detail

// The value of a code that encode_short_decimal gave.
inline double decode_short_decimal(std::uint32_t code) {
  using namespace short_decimal_detail;
  const double magnitude = magnitude_of(code);
  return (code & sign_bit) != 0 ? -magnitude : magnitude;
}

namespace short_decimal_detail {

// For each biased binary exponent: the power for seven digits of the
// lower of the two decades that the binade can reach (floor(b log10 2)
// from b * 78913 / 2^18, just below log10 2), and the magnitude from which
// the binade's values lie in the upper one. Out of range: none fits.
struct BinadePower {
  double upper_from;
  int power;
};

constexpr std::array<BinadePower, 2048> binade_powers() {
  std::array<BinadePower, 2048> table{};
  for (int b = 1; b < 2048; ++b) {
    const int decade = ((b - 1023) * 78913) >> 18;
    const int upper = decade + 1 - decade_low;
    table[static_cast<std::size_t>(b)] = {
        upper >= 0 && upper < static_cast<int>(std::size(decades)) ? decades[upper] : 1e308,
        6 - decade};
  }
  // Zero and the subnormals: the power 0, whose digits (0) give zero back
  // and no subnormal.
  table[0] = {1e308, 0};
  return table;
}
inline constexpr std::array<BinadePower, 2048> binade_power = binade_powers();

// Per stored power (e - lowest_power): a guess of 10^e to find the
// digits, and the factor and divisor that give the exact value back: the
// digits divided by 10^e for e >= 0 (the factor 1), multiplied by 10^-e
// otherwise (the divisor 1), one rounding either way.
constexpr std::array<double, 32> powers_for(int which) {
  std::array<double, 32> table{};
  for (int k = 0; k < 32; ++k) {
    const int e = k + lowest_power;
    const double up = exact_powers[e >= 0 ? e : -e];
    if (which == 0) table[static_cast<std::size_t>(k)] = e >= 0 ? up : 1.0 / up;
    if (which == 1) table[static_cast<std::size_t>(k)] = e >= 0 ? 1.0 : up;
    if (which == 2) table[static_cast<std::size_t>(k)] = e >= 0 ? up : 1.0;
  }
  return table;
}
inline constexpr std::array<double, 32> digit_guess = powers_for(0);
inline constexpr std::array<double, 32> decode_factor = powers_for(1);
inline constexpr std::array<double, 32> decode_divisor = powers_for(2);

}  // namespace short_decimal_detail

// What encode_short_decimal returns for a value that has no code. (A
// plain word rather than an optional: copied through memory in parts, an
// optional stalls the loads that follow.)
inline constexpr std::uint32_t no_short_decimal = ~std::uint32_t{0};

// A code in the low 30 bits (the top two are 0) that gives `value` back
// bit for bit, or no_short_decimal. Written without branches on the value
// but the last, so the four values of a row overlap.
inline std::uint32_t encode_short_decimal(double value) {
  using namespace short_decimal_detail;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
  const std::uint32_t sign = (bits >> 63) != 0 ? sign_bit : 0;
  const double magnitude = std::bit_cast<double>(magnitude_bits);
  const BinadePower& binade = binade_power[magnitude_bits >> 52];
  const int e = binade.power - (magnitude >= binade.upper_from ? 1 : 0);
  const auto stored = static_cast<unsigned>(e - lowest_power);
  const unsigned k = stored > 31 ? 31 : stored;      // out of range fails below
  const double scaled = magnitude * digit_guess[k];  // NaN and inf, too, bounded below
  const auto digits = static_cast<std::int64_t>((scaled < 2e7 ? scaled : 2e7) + 0.5);
  const double back = static_cast<double>(digits) * decode_factor[k] / decode_divisor[k];
  const bool fits = stored <= 31 && digits <= mantissa_mask &&
                    std::bit_cast<std::uint64_t>(back) == magnitude_bits;
  if (!fits) return no_short_decimal;
  return sign | (k << mantissa_bits) | static_cast<std::uint32_t>(digits);
}

}  // namespace vof::gapfinder
