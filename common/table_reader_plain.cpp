/*
 * Scans a whole input held in memory into rows, one value at a time, and separately fetches a
 * file's first line byte by byte. One row buffer is refilled for each sink call, so a sink must
 * copy what it keeps.
 */
#include "common/table_reader_plain.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/number_scanner.h"
#include "common/white_space.h"

namespace vof {
namespace {

const char* skip_space(const char* p, const char* end) {
  while (p != end && is_white_space(*p)) ++p;
  return p;
}

}  // namespace

TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink) {
  if (columns < 1) throw std::invalid_argument("a table needs at least one column");
  const std::string text = file.read_to_end();
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::vector<double> row(static_cast<std::size_t>(columns));
  std::int64_t rows = 0;
  const char* p = begin;
  for (;;) {
    for (double& value : row) {
      const ScanResult r = scan_number(p, end);
      // Input ending mid-row leaves that row undelivered and uncounted: 7 values in 3 columns give
      // 2 rows.
      if (r.status == ScanStatus::end_of_input) {
        TableEnd at_end;
        at_end.rows = rows;
        at_end.first_line_numbers = numbers_on_first_line(text);
        return at_end;
      }
      if (r.status == ScanStatus::not_a_number) {
        const char* at = skip_space(p, end);
        TableEnd on_text = ended_on_text(rows, std::count(begin, at, '\n') + 1, at, end);
        on_text.first_line_numbers = numbers_on_first_line(text);
        return on_text;
      }
      value = r.value;
      p = r.next;
    }
    ++rows;
    sink(row);
  }
}

std::string first_line_plain(std::FILE* file) {
  std::rewind(file);
  std::string line;
  // An int keeps EOF distinct from a 0xFF byte.
  for (int c = std::fgetc(file); c != EOF && c != '\n' && line.size() <= first_line_bytes;
       c = std::fgetc(file)) {
    line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace vof
