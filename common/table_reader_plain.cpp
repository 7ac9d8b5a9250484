/*
 * Turns a whole file into one string, opens a C stream over it and pulls values one at a time into
 * a row, which goes to the sink once full. Reading stops at the end of the text or at the first
 * token that does not convert; either way a second reader then counts the numbers on the first
 * line.
 */
#include "common/table_reader_plain.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/tool_error.h"

namespace vof {

// An empty text gets no stream: a stream over no bytes is not portable, and
// it holds no value anyway.
PlainValueReader::PlainValueReader(const std::string& text) : size_(text.size()) {
  if (text.empty()) return;
  std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (f == nullptr) throw ToolError(describe_errno("cannot read", "a table", errno));
  stream_.reset(f);
}

// A read that fails with text left is text, whatever fscanf returned for it.
PlainValueReader::Read PlainValueReader::next(double& value) {
  if (!stream_) return Read::end;
  // Skipping white space, line breaks included, before asking for the position makes at() point at
  // the token itself, and shows when only white space was left.
  static_cast<void>(std::fscanf(stream_.get(), " "));
  const long at = std::ftell(stream_.get());
  if (at < 0 || static_cast<std::size_t>(at) >= size_) {
    at_ = size_;
    return Read::end;
  }
  at_ = static_cast<std::size_t>(at);
  return std::fscanf(stream_.get(), "%lf", &value) == 1 ? Read::value : Read::text;
}

std::int64_t numbers_on_first_line_plain(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  if (line.size() > first_line_bytes) return -1;
  PlainValueReader reader(line);
  std::int64_t count = 0;
  double value = 0.0;
  for (;;) {
    const PlainValueReader::Read r = reader.next(value);
    if (r == PlainValueReader::Read::end) return count;
    if (r == PlainValueReader::Read::text) return -1;
    ++count;
  }
}

TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink) {
  if (columns < 1) throw std::invalid_argument("a table needs at least one column");
  const std::string text = file.read_to_end();
  PlainValueReader reader(text);
  std::vector<double> row(static_cast<std::size_t>(columns));
  std::int64_t rows = 0;
  for (;;) {
    for (double& value : row) {
      const PlainValueReader::Read r = reader.next(value);
      if (r == PlainValueReader::Read::end) {
        // A row still being filled is dropped: with 3 columns and 7 values, rows is 2 and the
        // seventh value reaches no sink.
        TableEnd at_end;
        at_end.rows = rows;
        at_end.first_line_numbers = numbers_on_first_line_plain(text);
        return at_end;
      }
      if (r == PlainValueReader::Read::text) {
        const char* const begin = text.data();
        const char* const where = begin + reader.at();
        // The line number is one more than the line breaks before the token, so text on the first
        // line gives 1.
        TableEnd on_text =
            ended_on_text(rows, std::count(begin, where, '\n') + 1, where, begin + text.size());
        on_text.first_line_numbers = numbers_on_first_line_plain(text);
        return on_text;
      }
    }
    ++rows;
    sink(row);
  }
}

std::string first_line_plain(std::FILE* file) {
  std::rewind(file);
  std::string line;
  // The <= lets one byte past the limit in, so that numbers_on_first_line_plain sees the line as
  // too long and returns -1.
  for (int c = std::fgetc(file); c != EOF && c != '\n' && line.size() <= first_line_bytes;
       c = std::fgetc(file)) {
    line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace vof
