/*
 * Each function wraps one form of std::to_chars in a lambda, and append_with supplies the buffer
 * and does the appending.
 */
#include "tools/generate/text_number.h"

#include <charconv>

namespace vof::generate {

namespace {
// Only the characters up to result.ptr are copied, since to_chars adds no terminating null.
template <typename Convert>
void append_with(std::string& out, Convert convert) {
  char buffer[64];
  const auto result = convert(buffer, buffer + sizeof buffer);
  out.append(buffer, result.ptr);
}
}  // namespace

void append_g(std::string& out, double value) {
  append_with(out, [&](char* first, char* last) {
    return std::to_chars(first, last, value, std::chars_format::general, 6);
  });
}

// Trailing zeros stay: 0.5 with three decimals gives "0.500".
void append_fixed(std::string& out, double value, int decimals) {
  append_with(out, [&](char* first, char* last) {
    return std::to_chars(first, last, value, std::chars_format::fixed, decimals);
  });
}

void append_integer(std::string& out, long long value) {
  append_with(out, [&](char* first, char* last) { return std::to_chars(first, last, value); });
}

}  // namespace vof::generate
