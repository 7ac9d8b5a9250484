#include "common/table_reader_end.h"

#include <cstdio>

#include "common/number_scanner.h"

namespace vof {
namespace {

// The text that did not convert: from its first byte up to white space,
// at most excerpt_bytes of it.
std::string excerpt_at(const char* text, const char* end) {
  const char* stop = text;
  while (stop != end && static_cast<std::size_t>(stop - text) < excerpt_bytes &&
         !is_scan_space(*stop)) {
    ++stop;
  }
  return std::string(text, stop);
}

// Shows bytes that a terminal would not print as \xNN, so that binary junk
// in the input cannot garble the message.
std::string printable(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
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

}  // namespace

TableEnd ended_on_text(std::int64_t rows, std::int64_t line, const char* text, const char* end) {
  return {rows, true, line, excerpt_at(text, end)};
}

std::string describe_text_end(const std::string& path, const TableEnd& end) {
  return path + ": reading stopped at row " + std::to_string(end.rows + 1) + " (line " +
         std::to_string(end.line) + "): \"" + printable(end.excerpt) + "\" is not a number";
}

}  // namespace vof
