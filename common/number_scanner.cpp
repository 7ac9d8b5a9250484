#include "common/number_scanner.h"

#include <charconv>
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
    // The common shape; from_chars takes no '+' and gives no value when the
    // result under- or overflows, where the library's conversion does.
    const char* first = *token == '+' ? token + 1 : token;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(first, p, value);
    if (error == std::errc()) return converted(value, p, end);
    if (error == std::errc::invalid_argument) return failed_at(p);
  }
  bool any = false;
  const double value = strtod_of(token, p, &any);
  if (!any) return failed_at(p);
  return converted(value, p, end);
}

}  // namespace

ScanResult scan_number(const char* p, const char* end) {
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
