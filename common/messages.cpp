/*
 * Prints messages unchanged and escapes text byte by byte; print_message escapes nothing itself,
 * so user text has to pass through printable or in_quotes first.
 */
#include "common/messages.h"

#include <cstdio>

namespace vof {

void print_message(std::string_view program, std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(message.size()), message.data());
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, byte 0xe9 would otherwise reach %02x as a negative int, giving
    // ffffffe9, cut to \xff by the buffer.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string in_quotes(std::string_view text) { return '"' + printable(text) + '"'; }

}  // namespace vof
