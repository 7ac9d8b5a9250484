#include "vof_distance/distance_input.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/block_loop.h"
#include "common/huge_pages.h"
#include "common/table_reader_placing.h"
#include "common/tool_error.h"

namespace vof::distance {

namespace {

// The shortest text of one row: nine values of one digit and a separator each.
constexpr std::int64_t min_bytes_per_row = 2 * input_columns;

void check_row_count(std::size_t rows) {
  if (rows > max_rows) throw ToolError("input: more than " + std::to_string(max_rows) + " rows");
}

// An upper bound of the rows that a file of `file_size` bytes holds, or 0
// when the size is not known. Reserved as address space only: pages that
// no row reaches are never touched.
std::size_t row_capacity_for(std::int64_t file_size) {
  if (file_size <= 0) return 0;
  return static_cast<std::size_t>((file_size + 1) / min_bytes_per_row + 1);
}

// The share of the rows that the first block's text foretells whose pages
// are taken ahead: a little less than all, so that a table whose later
// text holds longer rows takes no page that no row reaches.
constexpr double expected_share_of_rows = 0.97;

// The rows a file of `file_size` bytes is expected to hold when its first
// block, read on `threads` threads, gave `first_rows`.
std::size_t expected_rows(std::size_t first_rows, std::int64_t file_size, int threads) {
  const auto first_text =
      std::min<std::int64_t>(file_size, static_cast<std::int64_t>(table_block_bytes(threads)));
  return static_cast<std::size_t>(expected_share_of_rows * static_cast<double>(first_rows) *
                                  static_cast<double>(file_size) / static_cast<double>(first_text));
}

}  // namespace

InputTable read_input_table(InputFile& file, int threads) {
  InputTable table;
  std::size_t capacity = row_capacity_for(file.regular_size());
  try {
    table.values.reserve(capacity * input_columns);
    advise_huge_pages(table.values.data(), table.values.capacity() * sizeof(double));
  } catch (const std::bad_alloc&) {
    capacity = 0;  // the table grows as it fills instead
  } catch (const std::length_error&) {
    capacity = 0;
  }
  // Memory touched for the first time costs the most when the placing
  // threads meet it one block after another, so the pages of the rows that
  // the first block foretells are taken at once, on all threads, as
  // gapfinder.out's reading does.
  bool first_block = true;
  const std::int64_t file_size = file.regular_size();
  const RowBuffer buffer{
      input_columns,
      [&](std::size_t rows) {
        check_row_count(rows - 1);
        if (std::exchange(first_block, false) && threads > 1 && capacity > 0) {
          const std::size_t upto = std::min(capacity, expected_rows(rows, file_size, threads));
          if (upto > rows) {
            fault_in_huge_pages(table.values.data() + rows * input_columns,
                                (upto - rows) * input_columns * sizeof(double), threads);
          }
        }
        table.values.resize(rows * input_columns);
        return table.values.data();
      },
      {},
      capacity};
  table.end = read_numeric_table_into(file, input_columns, threads, buffer);
  check_row_count(static_cast<std::size_t>(table.end.rows));
  table.values.resize(static_cast<std::size_t>(table.end.rows) * input_columns);
  return table;
}

}  // namespace vof::distance
