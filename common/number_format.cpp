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
  if (k < -17 || k > 26) return false;  // the powers would not be exact
  // Both candidates at once: choosing afterwards costs less than a
  // mispredicted second scaling.
  const double low = scale_by_power(magnitude, k);
  const double high = scale_by_power(magnitude, k + 1);
  // 1e6 is a double, so `low` reaches it only when the exact value does.
  // The exact value may still lie just below 1e6 with `low` on it; it then
  // rounds to 1000000, which is 100000 one place up either way.
  const bool up = low >= 1e6;
  const double t = up ? high : low;
  k += up ? 1 : 0;
  std::uint64_t rounded = 0;
  if (!round_scaled(t, rounded)) return false;
  if (rounded >= 1000000) {
    rounded /= 10;
    ++k;
  } else if (rounded < 100000) {
    return false;  // an estimate off in a way the bounds above exclude; stay exact
  }
  result = {static_cast<std::uint32_t>(rounded), k};
  return true;
}

// The six digits of d as text, in the first six bytes; the rest is slack
// for fixed-size moves.
struct DigitText {
  char bytes[16];
};

DigitText digit_text(std::uint32_t d) {
  DigitText text{};
  const std::uint32_t high = d / 10000;
  const std::uint32_t low = d % 10000;
  std::memcpy(text.bytes, &digit_pairs[2 * high], 2);
  std::memcpy(text.bytes + 2, &digit_pairs[2 * (low / 100)], 2);
  std::memcpy(text.bytes + 4, &digit_pairs[2 * (low % 100)], 2);
  return text;
}

// How many of the six digits remain once the trailing zeros are dropped.
int significant_digits(std::uint32_t d) {
  return 6 - (d % 10 == 0) - (d % 100 == 0) - (d % 1000 == 0) - (d % 10000 == 0) -
         (d % 100000 == 0);
}

// Copies n bytes (1 <= n <= 16) with at most two fixed-size moves each way.
char* copy_short(char* out, const char* text, int n) {
  if (n >= 8) {
    std::memcpy(out, text, 8);
    std::memcpy(out + n - 8, text + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, text, 4);
    std::memcpy(out + n - 4, text + n - 4, 4);
  } else {
    out[0] = text[0];
    out[n / 2] = text[n / 2];
    out[n - 1] = text[n - 1];
  }
  return out + n;
}

// "%g" from its six digits: the style and the point follow the exponent,
// and trailing zeros of the fraction (and a bare point) are dropped. The
// text is put together in a scratch buffer with fixed-size moves.
char* put_g(char* out, SixDigits d) {
  const DigitText digits = digit_text(d.digits);
  const int kept = significant_digits(d.digits);
  char text[32];
  int n = 0;
  if (d.exponent >= 0 && d.exponent < 6) {
    const int whole = d.exponent + 1;
    std::memcpy(text, digits.bytes, 8);
    text[whole] = '.';
    std::memcpy(text + whole + 1, digits.bytes + whole, 8);
    n = kept > whole ? kept + 1 : whole;
  } else if (d.exponent < 0 && d.exponent >= -4) {
    const int leading = 1 - d.exponent;  // "0." and the zeros after the point
    std::memcpy(text, "0.000000", 8);
    std::memcpy(text + leading, digits.bytes, 8);
    n = leading + kept;
  } else {
    text[0] = digits.bytes[0];
    text[1] = '.';
    std::memcpy(text + 2, digits.bytes + 1, 8);
    n = kept > 1 ? kept + 1 : 1;
    const int e = d.exponent < 0 ? -d.exponent : d.exponent;  // below 100 here
    text[n] = 'e';
    text[n + 1] = d.exponent < 0 ? '-' : '+';
    std::memcpy(text + n + 2, &digit_pairs[2 * e], 2);
    n += 4;
  }
  return copy_short(out, text, n);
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
