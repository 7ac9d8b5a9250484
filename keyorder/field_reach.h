#pragma once

// Whether any line of the table is long enough to hold the key field. Fields
// are runs of non-blank characters between blanks, so a line of L characters
// holds at most L / 2 + 1 of them. A field number beyond every line is
// refused before awk starts: awk would try to make room for that many
// fields, and a 15-digit number makes it take all the machine's memory.

#include <cstdint>
#include <string_view>

namespace vof::keyorder {

// The length of the longest line seen, newline not counted, fed the text in
// order in blocks of any size. A last line without a newline counts.
class LongestLine {
 public:
  void feed(std::string_view block);
  // The longest line so far, the line still open included.
  std::uint64_t length() const { return longest_ > current_ ? longest_ : current_; }

 private:
  std::uint64_t longest_ = 0;
  std::uint64_t current_ = 0;
};

// The shortest line, in characters, that can hold field number `field`
// (field 0, the whole line, needs none).
std::uint64_t line_length_for_field(std::uint64_t field);

// The field number written as 1 to 15 digits.
std::uint64_t field_number(std::string_view digits);

}  // namespace vof::keyorder
