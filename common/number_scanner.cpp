#include "common/number_scanner.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "common/white_space.h"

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
  while (p != end && is_white_space(*p)) ++p;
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

// Eight bytes of text as one little-endian word, the first byte lowest.
std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

constexpr std::uint64_t every_byte(std::uint8_t b) { return 0x0101010101010101ull * b; }

// How many of the word's bytes, from the first, are digits: a byte minus
// '0' (as xor, with no borrow between bytes) is below 10 for a digit only,
// and the test sets no bit outside its own byte.
int leading_digits(std::uint64_t w) {
  const std::uint64_t y = w ^ every_byte('0');
  const std::uint64_t not_digit =
      (((y & every_byte(0x7f)) + every_byte(0x76)) | y) & every_byte(0x80);
  return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

// The value of the first n (0 to 8) bytes of the word, all digits: moved
// to the top of the word they follow 8 - n leading zeros, and three steps
// of multiply-and-add join them in pairs, fours and all eight.
std::uint64_t digits_value(std::uint64_t w, int n) {
  std::uint64_t v = n == 0 ? 0 : (w ^ every_byte('0')) << (8 * (8 - n));
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
       (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
      32;
  return v & 0xFFFFFFFFull;
}

constexpr std::uint64_t small_powers_of_ten[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};

// Reads the digits at p into `value` (which wraps past 19 of them: the
// caller counts them) and returns the first byte after them. Up to 15
// digits take no branch that depends on their count: the second word's
// digits count only when the first word is all digits.
const char* read_digits(const char* p, const char* end, std::uint64_t& value) {
  while (end - p >= 16) {
    const std::uint64_t first = load_word(p);
    const std::uint64_t second = load_word(p + 8);
    const int n = leading_digits(first);
    const int m = n == 8 ? leading_digits(second) : 0;
    value = (value * small_powers_of_ten[n] + digits_value(first, n)) * small_powers_of_ten[m] +
            digits_value(second, m);
    p += n + m;
    if (n + m < 16) return p;
  }
  for (; p != end && is_digit(*p); ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
  return p;
}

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
  p += (*p == '-') | (*p == '+');
  // Up to 19 digits the mantissa cannot wrap; past that it may, and the
  // digit count sends the text to the careful conversion.
  const char* integer = p;
  std::uint64_t mantissa = 0;
  p = read_digits(p, end, mantissa);
  std::ptrdiff_t digits = p - integer;
  if (digits == 1 && *integer == '0' && p != end && ascii_lower(*p) == 'x') return false;
  std::ptrdiff_t exponent = 0;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    p = read_digits(p, end, mantissa);
    exponent = fraction - p;
    digits += p - fraction;
  }
  if (digits == 0) return false;
  bool exact = digits <= max_mantissa_digits;
  if (p != end && ascii_lower(*p) == 'e') {
    // A mark with no digits after it is consumed, with its sign, and adds
    // nothing to the value.
    ++p;
    bool negative_exponent = false;
    if (p != end && (*p == '-' || *p == '+')) negative_exponent = *p++ == '-';
    std::uint64_t written = 0;
    const char* exponent_digits = p;
    p = read_digits(p, end, written);
    if (p - exponent_digits > 6) {
      // The careful conversion decides; `written` may have wrapped, and
      // adding it could overflow, so it is not used.
      exact = false;
    } else {
      const auto e = static_cast<std::ptrdiff_t>(written);
      exponent += negative_exponent ? -e : e;
    }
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
  // The sign as a bit, not a branch: about half of a table's values are negative.
  value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) |
                                (static_cast<std::uint64_t>(negative) << 63));
  out = converted(value, p, end);
  return true;
}

// The signed power after an exponent mark, p at the sign or first digit;
// sets `digits` to the count of its digits and moves p past them. The
// value is meaningful only for up to 4 digits (the caller declines more).
inline int read_exponent(const char*& p, int& digits) {
  const bool negative = *p == '-';
  p += negative | (*p == '+');
  const std::uint64_t word = load_word(p);
  digits = leading_digits(word);
  if (digits > 4) return 0;
  const int written = static_cast<int>(digits_value(word, digits));
  p += digits;
  return negative ? -written : written;
}

// mantissa * 10^exponent with the sign, for a mantissa that a double holds
// exactly and an exactly held power: one correctly rounded operation gives
// the correctly rounded value.
inline double exact_decimal(std::uint64_t mantissa, int exponent, bool negative) {
  // Below 2^53 (every caller checks), so the signed conversion is exact, and
  // shorter than the unsigned one.
  const double m = static_cast<double>(static_cast<std::int64_t>(mantissa));
  const double magnitude =
      exponent < 0 ? m / exact_powers_of_ten[-exponent] : m * exact_powers_of_ten[exponent];
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) |
                               (static_cast<std::uint64_t>(negative) << 63));
}

// The shapes that "%g" and shortest round-trip printing write, with fewer
// than 8 integer digits, at most 15 fraction digits and at most 4 exponent
// digits, read from whole-word loads with no loop. Returns where the token
// ends, or nullptr for any other text (which the longer path reads). Every
// decision looks only at the bytes up to and including the one where the
// token ends, so a token that the caller's end would have cut shows as an
// end beyond it, and the caller then reads it the careful way.
inline const char* read_short_decimal(const char* p, double& value) {
  const bool negative = *p == '-';
  p += negative | (*p == '+');
  // Printed numbers mostly have one integer digit ("0.25", "-1", "3e-05").
  int integer_digits;
  std::uint64_t mantissa;
  if (is_digit(p[0]) && !is_digit(p[1])) {
    integer_digits = 1;
    mantissa = static_cast<unsigned>(p[0] - '0');
  } else {
    const std::uint64_t integer_word = load_word(p);
    integer_digits = leading_digits(integer_word);
    if (integer_digits == 8) return nullptr;
    mantissa = digits_value(integer_word, integer_digits);
  }
  p += integer_digits;
  int fraction_digits = 0;
  if (*p == '.') {
    // Both words are taken whether or not the first is all digits: how
    // many fraction digits a value has is as good as random, and a branch
    // on it is mispredicted often enough to cost more than the second word.
    const std::uint64_t first = load_word(p + 1);
    const std::uint64_t second = load_word(p + 9);
    const int in_first = leading_digits(first);
    const int in_second = in_first == 8 ? leading_digits(second) : 0;
    if (in_second == 8) return nullptr;
    mantissa = mantissa * small_powers_of_ten[in_first] + digits_value(first, in_first);
    mantissa = mantissa * small_powers_of_ten[in_second] + digits_value(second, in_second);
    fraction_digits = in_first + in_second;
    p += 1 + fraction_digits;
  } else if (integer_digits == 1 && p[-1] == '0' && (*p | 0x20) == 'x') {
    return nullptr;  // hexadecimal
  }
  const int digits = integer_digits + fraction_digits;
  if (digits == 0 || digits > max_mantissa_digits) return nullptr;
  int exponent = -fraction_digits;
  if ((*p | 0x20) == 'e') {
    // A mark with no digits after it is consumed, with its sign.
    int exponent_digits;
    const int written = read_exponent(++p, exponent_digits);
    if (exponent_digits > 4) return nullptr;
    exponent += written;
  }
  if (mantissa > max_exact_mantissa || exponent < -max_exact_power || exponent > max_exact_power) {
    if (mantissa != 0) return nullptr;
    exponent = 0;  // zero whatever the power
  }
  value = exact_decimal(mantissa, exponent, negative);
  return p;
}

// The shape of most printed table values, [-] digit [. up to 14 digits]
// [e [sign] 1 to 4 digits], a shorter path than read_short_decimal's (which
// reads everything this declines). Returns where the token ends, or nullptr
// having decided nothing. Like read_short_decimal, it looks at no byte past
// the one where the token ends, so a token cut by the caller's end shows as
// an end beyond it. A single digit counts only when white space follows it;
// the other shapes end wherever their syntax ends.
inline const char* read_point_decimal(const char* p, double& value) {
  const bool negative = *p == '-';
  p += negative;
  const unsigned digit = static_cast<unsigned char>(p[0]) - unsigned{'0'};
  if (digit > 9) return nullptr;
  std::uint64_t mantissa = digit;
  int exponent = 0;
  if (p[1] != '.') {
    if (!is_white_space(p[1])) return nullptr;
    ++p;
  } else {
    const std::uint64_t fraction_word = load_word(p + 2);
    int fraction_digits = leading_digits(fraction_word);
    mantissa = mantissa * small_powers_of_ten[fraction_digits] +
               digits_value(fraction_word, fraction_digits);
    if (fraction_digits == 8) [[unlikely]] {
      // "%g" writes eight or more after the point for values below 0.01
      // (0.00231481): up to six more, fifteen digits in all.
      const std::uint64_t more_word = load_word(p + 10);
      const int more = leading_digits(more_word);
      if (more > 6) return nullptr;
      mantissa = mantissa * small_powers_of_ten[more] + digits_value(more_word, more);
      fraction_digits += more;
    }
    exponent = -fraction_digits;
    p += 2 + fraction_digits;
    if ((*p | 0x20) == 'e') {
      int exponent_digits;
      const int written = read_exponent(++p, exponent_digits);
      if (exponent_digits == 0 || exponent_digits > 4) return nullptr;
      exponent += written;
      if (exponent < -max_exact_power || exponent > max_exact_power) {
        if (mantissa != 0) return nullptr;
        exponent = 0;  // zero whatever the power
      }
    }
  }
  // Below 10^15 < 2^53, so exact, and the power of ten exact: one
  // correctly rounded operation gives the correctly rounded value.
  value = exact_decimal(mantissa, exponent, negative);
  return p;
}

}  // namespace

// Every fast reading spends most of its time in this loop; aligned to a
// cache line, its speed does not depend on where the linker happens to
// place it (a shift of the code around it moved one-thread readings by 3%).
[[gnu::aligned(64)]] ScanRun scan_numbers(const char* p, const char* end, double* out) {
  double* stored = out;
  for (;;) {
    while (p != end && is_white_space(*p)) ++p;
    if (p == end) return {static_cast<std::size_t>(stored - out), ScanStatus::end_of_input, end};
    double value;
    const char* next = read_point_decimal(p, value);
    if (next == nullptr) next = read_short_decimal(p, value);
    if (next == nullptr || next > end) {
      const ScanResult r = scan_number(p, end);
      if (r.status != ScanStatus::converted) {
        return {static_cast<std::size_t>(stored - out), ScanStatus::not_a_number, p};
      }
      value = r.value;
      next = r.next;
    }
    *stored++ = value;
    p = next;
  }
}

ScanRun scan_numbers_plain(const char* p, const char* end, double* out) {
  std::size_t count = 0;
  for (;;) {
    const ScanResult r = scan_number_plain(p, end);
    if (r.status != ScanStatus::converted) {
      return {count, r.status, r.status == ScanStatus::end_of_input ? end : skip_space(p, end)};
    }
    out[count++] = r.value;
    p = r.next;
  }
}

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
