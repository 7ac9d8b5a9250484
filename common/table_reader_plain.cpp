#include "common/table_reader_plain.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/tool_error.h"

namespace vof {
namespace {

struct CloseStream {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

// The text as a C library stream, so that every value is read by fscanf
// itself; nothing when the text is empty (a stream over no bytes is not
// portable, and it holds no value anyway).
Stream stream_over(const std::string& text) {
  if (text.empty()) return nullptr;
  std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (f == nullptr) throw ToolError(describe_errno("cannot read", "a table", errno));
  return Stream(f);
}

enum class Read { value, end, text };

// One "%lf" read after the white space before it; `at` is where the read
// began, past that white space. A read that fails with text left is text,
// whatever fscanf returned for it.
Read read_value(std::FILE* f, std::size_t size, double& value, long& at) {
  static_cast<void>(std::fscanf(f, " "));
  at = std::ftell(f);
  if (at < 0 || static_cast<std::size_t>(at) >= size) return Read::end;
  return std::fscanf(f, "%lf", &value) == 1 ? Read::value : Read::text;
}

}  // namespace

std::int64_t numbers_on_first_line_plain(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  if (line.size() > first_line_bytes) return -1;
  const Stream f = stream_over(line);
  std::int64_t count = 0;
  double value = 0.0;
  long at = 0;
  for (;;) {
    if (f == nullptr) return count;
    const Read r = read_value(f.get(), line.size(), value, at);
    if (r == Read::end) return count;
    if (r == Read::text) return -1;
    ++count;
  }
}

TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink) {
  if (columns < 1) throw std::invalid_argument("a table needs at least one column");
  const std::string text = file.read_to_end();
  const Stream f = stream_over(text);
  std::vector<double> row(static_cast<std::size_t>(columns));
  std::int64_t rows = 0;
  long at = 0;
  for (;;) {
    for (double& value : row) {
      const Read r = f == nullptr ? Read::end : read_value(f.get(), text.size(), value, at);
      if (r == Read::end) {
        TableEnd at_end;
        at_end.rows = rows;
        at_end.first_line_numbers = numbers_on_first_line_plain(text);
        return at_end;
      }
      if (r == Read::text) {
        const char* const begin = text.data();
        const char* const where = begin + at;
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
  for (int c = std::fgetc(file); c != EOF && c != '\n' && line.size() <= first_line_bytes;
       c = std::fgetc(file)) {
    line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace vof
