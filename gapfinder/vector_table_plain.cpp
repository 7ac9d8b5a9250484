// The plain reading of the vector table: nine fscanf("%lf ") reads a row,
// the rows appended one by one.

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "common/tool_error.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {

namespace {

// The same bound as the fast reader's: rows are addressed by 32-bit
// positions, one value of them kept to mark a moved record.
constexpr std::size_t max_rows_plain = std::numeric_limits<std::uint32_t>::max() - 1;

void check_row_count_plain(std::size_t rows) {
  if (rows > max_rows_plain) {
    throw ToolError("input: more than " + std::to_string(max_rows_plain) + " rows");
  }
}

}  // namespace

std::size_t row_capacity_for(std::int64_t file_size) {
  // Every value but the first takes at least two bytes.
  constexpr std::int64_t min_bytes_per_row = 2 * input_columns;
  if (file_size <= 0) return 0;
  return static_cast<std::size_t>((file_size + 1) / min_bytes_per_row + 1);
}

PlainTable read_vector_table_plain(std::FILE* file, std::int64_t file_size) {
  PlainTable table;
  try {
    table.rows.reserve(row_capacity_for(file_size));
  } catch (const std::bad_alloc&) {
    // Not that much address space: the table grows as it fills instead.
  } catch (const std::length_error&) {
  }
  double values[input_columns];
  for (;;) {
    int result = 1;
    for (int c = 0; c < input_columns && result == 1; ++c) {
      result = std::fscanf(file, "%lf ", &values[c]);
    }
    if (result == EOF && std::ferror(file)) {
      throw ToolError(describe_errno("cannot read", "input", errno));
    }
    if (result != 1) {
      // fscanf gives EOF at the end of the file and 0 on text that does not convert.
      table.end.on_text = result == 0;
      break;
    }
    check_row_count_plain(table.rows.size() + 1);
    table.rows.push_back(PlainRow{values[0], values[1], values[2], values[3], values[4], values[5],
                                  values[6], values[7], values[8], 0.0});
  }
  table.end.rows = static_cast<std::int64_t>(table.rows.size());
  return table;
}

}  // namespace vof::gapfinder
