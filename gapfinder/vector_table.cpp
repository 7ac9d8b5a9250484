#include "gapfinder/vector_table.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "common/block_loop.h"
#include "common/huge_pages.h"
#include "common/tool_error.h"

namespace vof::gapfinder {

namespace {

// Rows are addressed by 32-bit positions in the sort pairs and the band
// index; the equal-keys order keeps the last value to mark a moved record.
constexpr std::size_t max_rows = std::numeric_limits<std::uint32_t>::max() - 1;

// The shortest text of one row: nine values of one digit and a separator each.
constexpr std::int64_t min_bytes_per_row = 2 * input_columns;

void check_row_count(std::size_t rows) {
  if (rows > max_rows) {
    throw ToolError("input: more than " + std::to_string(max_rows) + " rows");
  }
}

// Where the rows start, as the placing reader tells whether they moved.
double* first_value(TableRows& rows) { return reinterpret_cast<double*>(rows.data()); }

// Rows packed at a time, with the places of those kept whole at hand.
constexpr std::size_t rows_per_pack = 1 << 10;

// The share of the rows that the first block's text foretells which is
// taken ahead: a little less than all, so that a table whose later text
// holds longer rows takes no page that no row reaches.
constexpr double expected_share_of_rows = 0.97;

// The rows reserved beyond those the first block foretells, as a share of
// them: the generated fields hold 2-3 % more rows than their first block
// suggests.
constexpr double reserved_margin = 0.125;

}  // namespace

std::size_t rows_to_reserve(std::size_t first_rows, std::int64_t file_size, int threads) {
  const std::size_t most = row_capacity_for(file_size);
  if (most == 0) return 0;
  const double foretold = static_cast<double>(expected_rows(first_rows, file_size, threads)) /
                          expected_share_of_rows * (1 + reserved_margin);
  const std::size_t one_block = table_block_bytes(threads) / min_bytes_per_row + 1;
  const std::size_t wanted =
      std::max(first_rows,
               static_cast<std::size_t>(std::min(foretold, static_cast<double>(most))) + one_block);
  return std::min(most, wanted);
}

void reserve_rows(TableRows& rows, std::size_t capacity) {
  try {
    rows.reserve(capacity);
    advise_huge_pages(rows.data(), rows.capacity() * sizeof(TableRow));
  } catch (const std::bad_alloc&) {
    // Not that much address space: the table grows as it fills instead.
  } catch (const std::length_error&) {
  }
}

void grow_rows(TableRows& table, std::size_t rows, std::size_t most_rows) {
  const std::size_t capacity = table.capacity();
  if (rows > capacity && most_rows > 0) {
    reserve_rows(table, std::max(rows, std::min(most_rows, capacity + capacity / 4)));
  }
  table.resize(rows);
}

std::size_t expected_rows(std::size_t first_rows, std::int64_t file_size, int threads) {
  if (file_size <= 0) return 0;
  const auto first_text =
      std::min<std::int64_t>(file_size, static_cast<std::int64_t>(table_block_bytes(threads)));
  const double expected = expected_share_of_rows * static_cast<double>(first_rows) *
                          static_cast<double>(file_size) / static_cast<double>(first_text);
  return static_cast<std::size_t>(expected);
}

void fault_in_expected_rows(TableRows& rows, std::size_t first_rows, std::size_t upto,
                            int threads) {
  upto = std::min(rows.capacity(), upto);
  if (threads <= 1 || upto <= first_rows) return;
  fault_in_huge_pages(rows.data() + first_rows, (upto - first_rows) * sizeof(TableRow), threads);
}

void pack_rows(const double* values, std::size_t count, TableRow* rows, SideRows& side) {
  static_assert(sizeof(VectorRow) == input_columns * sizeof(double));
  static_assert(std::is_trivially_copyable_v<VectorRow> && std::is_standard_layout_v<VectorRow>);
  RowCoder coder;
  for (std::size_t first = 0; first < count; first += rows_per_pack) {
    const std::size_t n = std::min(rows_per_pack, count - first);
    std::uint32_t aside[rows_per_pack];
    std::size_t kept = 0;
    for (std::size_t r = first; r < first + n; ++r) {
      if (!pack_row(values + r * input_columns, rows[r], coder)) {
        aside[kept++] = static_cast<std::uint32_t>(r);
      }
    }
    if (kept == 0) continue;
    const std::uint32_t place = side.take_places(kept);
    for (std::size_t k = 0; k < kept; ++k) {
      VectorRow row;
      std::memcpy(&row, values + std::size_t{aside[k]} * input_columns, sizeof row);
      side.put(place + static_cast<std::uint32_t>(k), side_row_of(row));
      mark_aside(rows[aside[k]], place + static_cast<std::uint32_t>(k));
    }
  }
}

VectorTable table_of(std::span<const VectorRow> rows) {
  VectorTable table;
  table.rows.resize(rows.size());
  pack_rows(reinterpret_cast<const double*>(rows.data()), rows.size(), table.rows.data(),
            table.side);
  table.end.rows = static_cast<std::int64_t>(rows.size());
  return table;
}

VectorTable read_vector_table(InputFile& file, int threads, ZKeyBuffer z_keys) {
  VectorTable table;
  const std::int64_t file_size = file.regular_size();
  const std::size_t most_rows = row_capacity_for(file_size);
  bool first_block = true;
  CutoffFolds folds;
  PlacedZKeys keys(std::move(z_keys));
  // Where the rows start, as the last growth left them: the placing threads
  // read this, never table.rows, which another thread may be growing
  // (within its capacity) meanwhile.
  std::atomic<TableRow*> rows_base{nullptr};
  RowBuffer buffer{
      input_columns,
      {},
      [&](std::size_t first_row, std::size_t end_row) {
        const std::span<const TableRow> placed(rows_base.load(std::memory_order_acquire), end_row);
        folds.fold(placed, first_row, end_row);
        keys.place(placed, first_row, end_row);
      },
      0,
      [&](const double* values, std::size_t first_row, std::size_t rows) {
        pack_rows(values, rows, rows_base.load(std::memory_order_acquire) + first_row, table.side);
      }};
  // The reader fills the rows in place, several threads at once; the last
  // row it asks for may be partial, one more than the limit. The buffer
  // moves only on the calling thread, between blocks (past fixed_rows).
  buffer.grow_to = [&](std::size_t rows) {
    check_row_count(rows - 1);
    if (std::exchange(first_block, false)) {
      reserve_rows(table.rows, rows_to_reserve(rows, file_size, threads));
      const std::size_t expected = expected_rows(rows, file_size, threads);
      if (rows <= table.rows.capacity())
        fault_in_expected_rows(table.rows, rows, expected, threads);
      keys.expect(std::max(expected, rows), table.rows.capacity());
    }
    grow_rows(table.rows, rows, most_rows);
    if (buffer.fixed_rows != table.rows.capacity()) buffer.fixed_rows = table.rows.capacity();
    folds.rows_asked(rows);
    rows_base.store(table.rows.data(), std::memory_order_release);
    return first_value(table.rows);
  };
  table.end = read_numeric_table_into(file, input_columns, threads, buffer);
  check_row_count(static_cast<std::size_t>(table.end.rows));
  table.rows.resize(static_cast<std::size_t>(table.end.rows));
  table.cutoff_folds = folds.in_row_order(table.rows.size());
  table.z_keys_ascend = keys.ascend(table.rows.size());
  return table;
}

}  // namespace vof::gapfinder
