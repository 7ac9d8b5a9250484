#include "keyorder/key_number.h"

#include <charconv>
#include <system_error>

namespace vof::keyorder {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The shape from_chars reads exactly as strtod does: an optional '-', then
// a digit, or a '.' and a digit. Anything else (white space, '+', inf, nan)
// takes the strtod path.
bool has_plain_decimal_start(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && is_digit(text[at])) return true;
  return at + 1 < text.size() && text[at] == '.' && is_digit(text[at + 1]);
}

}  // namespace

std::optional<double> parse_key(std::string_view text) {
  if (has_plain_decimal_start(text)) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // "0x1p3" stops after the 0 here but is a hex number for strtod; out of
    // range values come back without one.
    const bool hex_follows = end != last && (*end == 'x' || *end == 'X');
    if (ec == std::errc() && !hex_follows) return value;
  }
  return parse_key_plain(text);
}

}  // namespace vof::keyorder
