#include "common/number_scanner.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace vof {
namespace {

// The C library's scanner: one character at a time, no look-back except at
// the character just accepted. The extent it accepts is decided here; the
// value is then that of the longest number at the start of the extent.

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex_digit(char c) {
  const char l = ascii_lower(c);
  return is_digit(c) || (l >= 'a' && l <= 'f');
}

const char* skip_space(const char* p, const char* end) {
  while (p != end && is_scan_space(*p)) ++p;
  return p;
}

ScanResult failed_at(const char* next) { return {ScanStatus::not_a_number, 0.0, next}; }

ScanResult converted(double value, const char* token_end, const char* end) {
  return {ScanStatus::converted, value, skip_space(token_end, end)};
}

// strtod on a zero-terminated copy of [begin, end): the extent is never
// zero-terminated in the caller's text, and may be long (many digits).
double strtod_of(const char* begin, const char* end, bool* any) {
  const std::size_t n = static_cast<std::size_t>(end - begin);
  char small[128];
  std::string large;
  char* text = small;
  if (n >= sizeof small) {
    large.assign(begin, end);
    text = large.data();
  } else {
    std::memcpy(small, begin, n);
    small[n] = '\0';
  }
  char* stop = nullptr;
  const double value = std::strtod(text, &stop);
  *any = stop != text;
  return value;
}

// The value of a decimal extent, as the library's conversion gives it.
// from_chars takes no '+' and gives no value when the result under- or
// overflows (1e-400, 1e500), where the library's conversion does.
double decimal_value(const char* begin, const char* end, bool* any) {
  const char* first = *begin == '+' ? begin + 1 : begin;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(first, end, value);
  if (error == std::errc()) {
    *any = true;
    return value;
  }
  if (error == std::errc::invalid_argument) {
    *any = false;
    return 0.0;
  }
  return strtod_of(begin, end, any);
}

// Matches the rest of a word ("an", "nf", "nity") case-insensitively. On a
// mismatch the library has already taken the offending character, so it
// counts as consumed; the end of the text consumes nothing.
bool match_word(const char*& p, const char* end, const char* rest) {
  for (; *rest != '\0'; ++rest) {
    ++p;
    if (p == end) return false;
    if (ascii_lower(*p) != *rest) {
      ++p;
      return false;
    }
  }
  ++p;
  return true;
}

// "nan", "inf" or "infinity" after an optional sign; `p` is at the 'n' or 'i'.
ScanResult scan_word(const char* token, const char* p, const char* end) {
  if (ascii_lower(*p) == 'n') {
    if (!match_word(p, end, "an")) return failed_at(p);
  } else {
    if (!match_word(p, end, "nf")) return failed_at(p);
    if (p != end && ascii_lower(*p) == 'i' && !match_word(p, end, "nity")) return failed_at(p);
  }
  bool any = false;
  const double value = strtod_of(token, p, &any);
  return converted(value, p, end);
}

// A decimal or hexadecimal number after an optional sign, at `p`.
ScanResult scan_numeral(const char* token, bool signed_token, const char* p, const char* end) {
  bool hex = false;
  bool got_digit = false;
  bool got_dot = false;
  bool got_e = false;
  char exp_char = 'e';
  if (*p == '0') {
    ++p;
    if (p != end && ascii_lower(*p) == 'x') {
      hex = true;
      exp_char = 'p';
      ++p;
    } else {
      got_digit = true;
    }
  }
  for (; p != end; ++p) {
    const char c = *p;
    if (is_digit(c) || (hex && !got_e && is_hex_digit(c))) {
      got_digit = true;
    } else if (got_e && ascii_lower(p[-1]) == exp_char && (c == '-' || c == '+')) {
      // the exponent's sign, only right after the exponent mark
    } else if (got_digit && !got_e && ascii_lower(c) == exp_char) {
      got_e = got_dot = true;
    } else if (!got_dot && c == '.') {
      got_dot = true;
    } else {
      break;
    }
  }
  const std::ptrdiff_t size = p - token;
  if (size == (signed_token ? 1 : 0) || (hex && size == (signed_token ? 3 : 2))) {
    return failed_at(p);
  }
  if (!hex) {
    bool any = false;
    const double value = decimal_value(token, p, &any);
    if (!any) return failed_at(p);
    return converted(value, p, end);
  }
  bool any = false;
  const double value = strtod_of(token, p, &any);
  return converted(value, p, end);  // "0x" alone failed above; "0x." is 0
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_power = 22;
constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 53;
constexpr int max_mantissa_digits = 19;  // always below 2^64

// The shape that nearly every table holds, [sign] digits [. digits]
// [e [sign] digits], read in one pass. The extent follows the same rules as
// scan_numeral. When the significant digits fit in 2^53 and the power of ten
// is exact, one correctly rounded multiplication or division gives the
// correctly rounded value, which is what the library's conversion gives;
// otherwise the extent is converted as scan_numeral converts it. Returns
// false, having decided nothing, for any other text (hex, words, a lone
// sign or dot), which scan_numeral then reads.
bool scan_common_decimal(const char* token, const char* end, ScanResult& out) {
  const char* p = token;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p != end && *p == '0' && p + 1 != end && ascii_lower(p[1]) == 'x') return false;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int exponent = 0;
  bool any_digit = false;
  bool exact = true;
  auto take_digit = [&](char c) {
    any_digit = true;
    if (mantissa == 0 && c == '0') return;
    if (digits == max_mantissa_digits) {
      exact = false;
      return;
    }
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    ++digits;
  };
  for (; p != end && is_digit(*p); ++p) {
    take_digit(*p);
    if (!exact) ++exponent;
  }
  if (p != end && *p == '.') {
    for (++p; p != end && is_digit(*p); ++p) {
      if (exact) {
        take_digit(*p);
        if (exact) --exponent;
      } else {
        any_digit = true;
      }
    }
  }
  if (!any_digit) return false;
  if (p != end && ascii_lower(*p) == 'e') {
    // A mark with no digits after it is consumed, with its sign, and adds
    // nothing to the value.
    ++p;
    bool negative_exponent = false;
    if (p != end && (*p == '-' || *p == '+')) negative_exponent = *p++ == '-';
    int written = 0;
    for (; p != end && is_digit(*p); ++p) {
      if (written > 100000) {
        exact = false;
      } else {
        written = written * 10 + (*p - '0');
      }
    }
    exponent += negative_exponent ? -written : written;
  }
  double value;
  if (exact && mantissa == 0) {
    value = 0.0;
  } else if (exact && mantissa <= max_exact_mantissa && exponent >= -max_exact_power &&
             exponent <= max_exact_power) {
    const double m = static_cast<double>(mantissa);
    value = exponent < 0 ? m / exact_powers_of_ten[-exponent] : m * exact_powers_of_ten[exponent];
  } else {
    bool any = false;
    out = converted(decimal_value(token, p, &any), p, end);
    return true;
  }
  out = converted(negative ? -value : value, p, end);
  return true;
}

}  // namespace

ScanResult scan_number(const char* p, const char* end) {
  p = skip_space(p, end);
  if (p == end) return {ScanStatus::end_of_input, 0.0, p};
  ScanResult result;
  if (scan_common_decimal(p, end, result)) return result;
  return scan_number_plain(p, end);
}

ScanResult scan_number_plain(const char* p, const char* end) {
  p = skip_space(p, end);
  if (p == end) return {ScanStatus::end_of_input, 0.0, p};
  const char* token = p;
  const bool signed_token = *p == '-' || *p == '+';
  if (signed_token) {
    ++p;
    if (p == end) return failed_at(p);
  }
  const char lower = ascii_lower(*p);
  if (lower == 'n' || lower == 'i') return scan_word(token, p, end);
  return scan_numeral(token, signed_token, p, end);
}

}  // namespace vof
