#pragma once

// How a reading of a numeric table ended, and what the user is told about
// it: the row count, and where the text that does not convert was found.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vof {

struct TableEnd {
  std::int64_t rows = 0;  // complete rows read
  bool on_text = false;   // the reading ended at text that does not convert
  std::int64_t line = 0;  // 1-based line of that text (when on_text)
  std::string excerpt;    // up to 40 bytes of that text, as found (when on_text)
};

// The longest excerpt of text a TableEnd keeps.
inline constexpr std::size_t excerpt_bytes = 40;

// The end at text beginning at `text` (the buffer ends at `end`), after
// `rows` complete rows, on 1-based line `line`.
TableEnd ended_on_text(std::int64_t rows, std::int64_t line, const char* text, const char* end);

// The one-line note for an ending on text, e.g.
// "input: reading stopped at row 3 (line 4): \"abc\" is not a number".
std::string describe_text_end(const std::string& path, const TableEnd& end);

}  // namespace vof
