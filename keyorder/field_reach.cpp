/*
 * Tracks data line lengths across blocks and converts a field number to the length it needs.
 */
#include "keyorder/field_reach.h"

#include "common/white_space.h"

namespace vof::keyorder {

void DataLineReach::feed(std::string_view block, std::int64_t header_line) {
  for (const char c : block) {
    // Without the first test, header_line 0 would count every line as data.
    const bool data_line = header_line > 0 && line_ > header_line;
    if (c == '\n') {
      if (current_ > longest_) longest_ = current_;
      current_ = 0;
      ++line_;
    } else if (data_line) {
      ++current_;
      if (!is_blank(c)) has_words_ = true;
    }
  }
}

std::uint64_t line_length_for_field(std::uint64_t field) {
  // Field 3 needs 4 characters: 4 / 2 + 1 = 3.
  return field == 0 ? 0 : 2 * (field - 1);
}

std::uint64_t field_number(std::string_view digits) {
  std::uint64_t n = 0;
  // Fifteen digits stay far below the 64-bit limit.
  for (const char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

}  // namespace vof::keyorder
