/*
 * Cuts the key pipe into lines and converts each one; a line adds exactly one entry to keys,
 * number or not, so positions there follow line numbers.
 */
#include "keyorder/key_stream.h"

#include "keyorder/key_number.h"
#include "keyorder/line_text.h"

namespace vof::keyorder {

void KeyStream::feed(std::string_view block) {
  while (!block.empty()) {
    const auto newline = block.find('\n');
    if (newline == std::string_view::npos) {
      carry_.append(block);
      return;
    }
    if (carry_.empty()) {
      take_line(block.substr(0, newline));
    } else {
      carry_.append(block.substr(0, newline));
      take_line(carry_);
      carry_.clear();
    }
    block.remove_prefix(newline + 1);
  }
}

void KeyStream::finish() {
  if (!carry_.empty()) take_line(carry_);
  carry_ = {};
}

void KeyStream::take_line(std::string_view text) {
  // Read before the push below, which raises lines() by one.
  const std::uint64_t line = lines();
  if (const auto key = parse_key(text)) {
    keys.push_back(*key);
    return;
  }
  // Holds the line's place, so later keys keep their numbers.
  keys.push_back(0.0);
  bad.push_back({line, text.empty() ? std::string() : excerpt(text)});
}

}  // namespace vof::keyorder
