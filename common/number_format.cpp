#include "common/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vof {

namespace {

// The powers of ten that a double holds exactly; multiplying or dividing by
// one of them rounds once, which bounds the error of the fast paths below.
constexpr std::array<double, 23> exact_powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// "00" .. "99", so that two digits are written per step.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* put_chars(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// printf's words for the values that have no digits: the sign of a NaN is
// its sign bit, and 0.0 / 0.0 has it set on this machine.
char* put_non_finite(char* out, double v) {
  if (std::isnan(v)) return put_chars(out, std::signbit(v) ? "-nan" : "nan");
  return put_chars(out, v < 0 ? "-inf" : "inf");
}

// The exact conversion, used wherever the fast path cannot be sure.
char* exact_g(char* out, double v) {
  return std::to_chars(out, out + max_g_chars, v, std::chars_format::general, 6).ptr;
}

char* exact_fixed(char* out, double v, int decimals) {
  return std::to_chars(out, out + max_fixed_chars, v, std::chars_format::fixed, decimals).ptr;
}

// Six significant digits d (100000 <= d <= 999999) of a value d * 10^(e - 5).
struct SixDigits {
  std::uint32_t digits;
  int exponent;
};

// Rounds t, the exact scaled value rounded once to a double, to a whole
// number, or returns false when only the exact value can tell. Rounding to
// nearest is monotone and every k + 1/2 below 2^52 is a double, so t lies
// on the same side of each such midpoint as the exact value does, unless t
// is the midpoint itself.
// Needs 0 <= t < 2^52.
bool round_scaled(double t, std::uint64_t& rounded) {
  const auto whole = static_cast<std::uint64_t>(t);  // truncation is the floor here
  // Exact: t and its whole part differ by less than one and share a binade
  // or the whole part is zero.
  const double fraction = t - static_cast<double>(whole);
  if (fraction == 0.5) return false;
  rounded = whole + (fraction > 0.5 ? 1 : 0);
  return true;
}

// |v| scaled by 10^(5 - k), rounded once.
double scale_by_power(double magnitude, int k) {
  const int shift = 5 - k;
  return shift >= 0 ? magnitude * exact_powers_of_ten[shift]
                    : magnitude / exact_powers_of_ten[-shift];
}

// The six digits of a finite nonzero magnitude as "%.5e" rounds them, or
// false when only the exact conversion can tell.
bool six_digits(double magnitude, SixDigits& result) {
  // magnitude >= 2^e with the biased exponent field; subnormals have
  // e = -1023 here, far outside the range below.
  const int e = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
  // floor(e * log10(2)) as an integer expression (exact for |e| < 1650):
  // floor(log10(magnitude)) is this or one more.
  int k = (e * 78913) >> 18;
  if (k < -17 || k > 27) return false;  // the power would not be exact
  double t = scale_by_power(magnitude, k);
  if (t < 1e5) {
    if (--k < -17) return false;
    t = scale_by_power(magnitude, k);
  } else if (t >= 1e6) {
    if (++k > 27) return false;
    t = scale_by_power(magnitude, k);
  }
  // 1e5 and 1e6 are doubles, so t is below 1e5 only when the exact value
  // is, and at or above 1e6 only when it is. The exact value may still lie
  // just below a decade with t on it; it then rounds to the decade's own
  // digits (100000, one place up) either way.
  std::uint64_t rounded = 0;
  if (!round_scaled(t, rounded)) return false;
  if (rounded >= 1000000) {
    rounded /= 10;
    ++k;
  } else if (rounded < 100000) {
    return false;  // only when t fell below 1e5 again: leave it to the exact path
  }
  result = {static_cast<std::uint32_t>(rounded), k};
  return true;
}

// Writes the n digits of `value` (which has exactly n digits, leading zeros
// included) from the most significant.
char* put_digits(char* out, std::uint32_t value, int n) {
  char* end = out + n;
  char* p = end;
  while (n >= 2) {
    const std::uint32_t pair = value % 100;
    value /= 100;
    p -= 2;
    std::memcpy(p, &digit_pairs[2 * pair], 2);
    n -= 2;
  }
  if (n == 1) *--p = static_cast<char>('0' + value);
  return end;
}

// "%g" from its six digits: the style and the point follow the exponent,
// and trailing zeros of the fraction (and a bare point) are dropped.
char* put_g(char* out, SixDigits d) {
  std::uint32_t digits = d.digits;
  int kept = 6;
  while (digits % 10 == 0) {  // digits >= 100000, so this stops
    digits /= 10;
    --kept;
  }
  if (d.exponent < -4 || d.exponent >= 6) {
    char first[6] = {};
    put_digits(first, digits, kept);
    *out++ = first[0];
    if (kept > 1) {
      *out++ = '.';
      std::memcpy(out, first + 1, static_cast<std::size_t>(kept - 1));
      out += kept - 1;
    }
    *out++ = 'e';
    int e = d.exponent;
    *out++ = e < 0 ? '-' : '+';
    if (e < 0) e = -e;
    if (e >= 100) {
      *out++ = static_cast<char>('0' + e / 100);
      e %= 100;
    }
    std::memcpy(out, &digit_pairs[2 * e], 2);
    return out + 2;
  }
  if (d.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > d.exponent; --i) *out++ = '0';
    return put_digits(out, digits, kept);
  }
  const int whole_digits = d.exponent + 1;
  if (kept <= whole_digits) {
    // No fraction: the kept digits, then the zeros that were stripped.
    out = put_digits(out, digits, kept);
    for (int i = kept; i < whole_digits; ++i) *out++ = '0';
    return out;
  }
  char text[6] = {};
  put_digits(text, digits, kept);
  std::memcpy(out, text, static_cast<std::size_t>(whole_digits));
  out += whole_digits;
  *out++ = '.';
  const auto fraction = static_cast<std::size_t>(kept - whole_digits);
  std::memcpy(out, text + whole_digits, fraction);
  return out + fraction;
}

}  // namespace

char* format_g(char* out, double v) {
  if (!std::isfinite(v)) return put_non_finite(out, v);
  if (v == 0) return put_chars(out, std::signbit(v) ? "-0" : "0");
  if (std::signbit(v)) *out++ = '-';
  SixDigits d{};
  if (!six_digits(std::fabs(v), d)) return exact_g(out, std::fabs(v));
  return put_g(out, d);
}

char* format_fixed(char* out, double v, int decimals) {
  decimals = std::clamp(decimals, 0, 9);
  if (!std::isfinite(v)) return put_non_finite(out, v);
  // printf keeps the sign of a negative value that rounds to zero ("-0.000").
  if (std::signbit(v)) *out++ = '-';
  const double magnitude = std::fabs(v);
  // The power of ten is exact, so t is the exact product rounded once.
  const double t = magnitude * exact_powers_of_ten[static_cast<std::size_t>(decimals)];
  std::uint64_t rounded = 0;
  if (!(t < 0x1p52) || !round_scaled(t, rounded)) return exact_fixed(out, magnitude, decimals);
  const std::uint64_t scale = static_cast<std::uint64_t>(exact_powers_of_ten[decimals]);
  out = std::to_chars(out, out + max_fixed_chars, rounded / scale).ptr;
  if (decimals == 0) return out;
  *out++ = '.';
  std::uint64_t fraction_digits = rounded % scale;
  for (int i = decimals - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + fraction_digits % 10);
    fraction_digits /= 10;
  }
  return out + decimals;
}

}  // namespace vof
