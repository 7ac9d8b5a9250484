/*
 * Tests, trims and quotes the text of one line; the trimmed line is a view into the caller's text,
 * the quotation a string of its own.
 */
#include "keyorder/line_text.h"

#include "common/messages.h"
#include "common/white_space.h"

namespace vof::keyorder {

bool is_blank_line(std::string_view line) {
  for (const char c : line) {
    if (!is_blank(c)) return false;
  }
  return true;
}

std::string_view without_newline(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

std::string excerpt(std::string_view text) {
  // The limit counts bytes before printable(): 61 bytes give 60 and the dots, 60 give no dots.
  const std::size_t shown = text.size() < excerpt_limit ? text.size() : excerpt_limit;
  std::string out = printable(text.substr(0, shown));
  if (shown < text.size()) out += "...";
  return out;
}

}  // namespace vof::keyorder
