#pragma once

// How a reading of a numeric table ended, and what the user is told about
// it: the row count, and where the text that does not convert was found.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vof {

struct TableEnd {
  std::int64_t rows = 0;  // complete rows read
  bool on_text = false;   // the reading ended at text that does not convert
  std::int64_t line = 0;  // 1-based line of that text (when on_text)
  std::string excerpt;    // up to 40 bytes of that text, as found (when on_text)
  // The numbers on the file's first line when every token there is one,
  // else -1 (see numbers_on_first_line).
  std::int64_t first_line_numbers = -1;
};

// The longest excerpt of text a TableEnd keeps.
inline constexpr std::size_t excerpt_bytes = 40;

// The end at text beginning at `text` (the buffer ends at `end`), after
// `rows` complete rows, on 1-based line `line`.
TableEnd ended_on_text(std::int64_t rows, std::int64_t line, const char* text, const char* end);

// A first line is looked at only when it is at most this long: a warning
// about it must cost nothing, and a longer line is no table's row anyway.
inline constexpr std::size_t first_line_bytes = std::size_t{64} << 10;

// The numbers on the first line of `text` (up to its first line break or
// its end) when every token there converts, else -1 (also for a line
// longer than first_line_bytes).
std::int64_t numbers_on_first_line(std::string_view text);

// The one-line note for an ending on text, e.g.
// "input: reading stopped at row 3 (line 4): \"abc\" is not a number".
std::string describe_text_end(const std::string& path, const TableEnd& end);

// What the user is told once the reading of `path`, a table of `columns`
// numbers to a row, is over, before anything is written: the lines for
// standard error, in order (a first line that does not fit the row width,
// an ending on text after some rows, a table without rows). Throws
// ToolError when the reading ended on text before the first complete row:
// a header line, a compressed file or a file of words gives no result.
std::vector<std::string> reading_messages(const std::string& path, const TableEnd& end,
                                          int columns);

}  // namespace vof
