/*
 * Turns the end of a table reading into text for the user. ended_on_text copies the offending
 * token out of the reader's buffer into a TableEnd, so the message can be built after that buffer
 * is gone. Once the reading is over, reading_messages either throws or returns the lines to print.
 */
#include "common/table_reader_end.h"

#include <algorithm>

#include "common/messages.h"
#include "common/tool_error.h"
#include "common/white_space.h"

namespace vof {
namespace {

// The text that did not convert: from its first byte up to white space,
// at most excerpt_bytes of it.
std::string excerpt_at(const char* text, const char* end) {
  const char* stop = text;
  while (stop != end && static_cast<std::size_t>(stop - text) < excerpt_bytes &&
         !is_white_space(*stop)) {
    ++stop;
  }
  return std::string(text, stop);
}

// Bytes that no table of numbers holds: a compressed or binary file.
bool looks_binary(const std::string& text) {
  // A gzip file is caught at its first byte, 0x1f, which is below 0x20.
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c >= 0x7f;
  });
}

std::string no_rows_message(const std::string& path, const TableEnd& end) {
  const std::string hint =
      looks_binary(end.excerpt)
          ? "a compressed file? unpack it first, e.g. zcat FILE.gz > " + path
          : "a header line? remove it with tail -n +" + std::to_string(end.line + 1);
  return path + ": no rows: " + in_quotes(end.excerpt) + " on line " + std::to_string(end.line) +
         " is not a number (" + hint + ")";
}

std::string numbers(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " number" : " numbers");
}

}  // namespace

std::vector<std::string> reading_messages(const std::string& path, const TableEnd& end,
                                          int columns) {
  if (end.on_text && end.rows == 0) throw ToolError(no_rows_message(path, end));
  std::vector<std::string> lines;
  // Needs columns >= 1, as % would divide by zero. Whole multiples pass, since line breaks do not
  // end rows: with 3 columns, 6 numbers are fine and 7 are reported.
  if (end.first_line_numbers > 0 && end.first_line_numbers % columns != 0) {
    lines.push_back("line 1 holds " + numbers(end.first_line_numbers) + "; a row of " + path +
                    " holds " + std::to_string(columns) + ": is this the right file?");
  }
  if (end.on_text) {
    lines.push_back(describe_text_end(path, end));
  } else if (end.rows == 0) {
    // Also reached when the file ends inside its first row.
    lines.push_back(path + " holds no rows (a row is " + numbers(columns) + ")");
  }
  return lines;
}

TableEnd ended_on_text(std::int64_t rows, std::int64_t line, const char* text, const char* end) {
  // first_line_numbers stays -1 here; BlockReading::end_at sets it afterwards.
  return {rows, true, line, excerpt_at(text, end)};
}

std::string describe_text_end(const std::string& path, const TableEnd& end) {
  return path + ": reading stopped at row " + std::to_string(end.rows + 1) + " (line " +
         std::to_string(end.line) + "): " + in_quotes(end.excerpt) + " is not a number";
}

}  // namespace vof
