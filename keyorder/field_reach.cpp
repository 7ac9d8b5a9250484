/*
 * Measures the longest line of a text that arrives in blocks, and how long a line must be to hold
 * a given field.
 */
#include "keyorder/field_reach.h"

#include <cstring>

namespace vof::keyorder {

void LongestLine::feed(std::string_view block) {
  const char* at = block.data();
  const char* const end = at + block.size();
  while (at < end) {
    const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* stop = newline ? static_cast<const char*>(newline) : end;
    current_ += static_cast<std::uint64_t>(stop - at);
    if (newline == nullptr) return;
    if (current_ > longest_) longest_ = current_;
    current_ = 0;
    at = stop + 1;
  }
}

std::uint64_t line_length_for_field(std::uint64_t field) {
  // Field 3 gives 2 * 2 = 4: two earlier fields of one character, each with a blank after it.
  return field == 0 ? 0 : 2 * (field - 1);
}

std::uint64_t field_number(std::string_view digits) {
  std::uint64_t n = 0;
  for (const char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

}  // namespace vof::keyorder
