#pragma once

// Whether any data line of the table is long enough to hold the key field.
// Fields are runs of non-blank characters between blanks, so a line of L
// characters holds at most L / 2 + 1 of them. A field number beyond every
// data line is refused before awk starts: awk would try to make room for
// that many fields, and a 15-digit number makes it take all the machine's
// memory. Only data lines count: the header is never split by awk, and a
// table without data lines sorts to nothing whatever its field number.

#include <cstdint>
#include <string_view>

namespace vof::keyorder {

// The longest data line seen (a line after the header's), newline not
// counted, and whether any data line holds more than blanks; fed the text
// of the file from its start, in order, in blocks of any size. A last line
// without a newline counts.
class DataLineReach {
 public:
  // `header_line` is the header's 1-based line, or 0 while it is not known:
  // then no line of `block` may be a data line (the header word has not
  // ended yet).
  void feed(std::string_view block, std::int64_t header_line);
  // The longest data line so far, the line still open included.
  std::uint64_t longest() const { return longest_ > current_ ? longest_ : current_; }
  // Some data line so far holds a character that is not blank.
  bool has_words() const { return has_words_; }

 private:
  std::int64_t line_ = 1;  // the line the next character belongs to
  std::uint64_t longest_ = 0;
  std::uint64_t current_ = 0;
  bool has_words_ = false;
};

// The shortest line, in characters, that can hold field number `field`
// (field 0, the whole line, needs none).
std::uint64_t line_length_for_field(std::uint64_t field);

// The field number written as 1 to 15 digits.
std::uint64_t field_number(std::string_view digits);

}  // namespace vof::keyorder
