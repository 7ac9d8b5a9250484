/*
 * Fills the vector table from either source: a file is handed to read_vector_table, while a
 * caller's rows are copied here in parallel. Each worker gathers a small part of the rows as
 * doubles, packs it into its own range of the table, then folds the cut-offs and places the z keys
 * from those packed rows. Once the chunks are done, the NaN counts are summed and the folds and
 * the key order are collected.
 */
#include "gapfinder/read.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/threads.h"
#include "common/tool_error.h"
#include "gapfinder/cutoffs.h"

namespace vof::gapfinder {

namespace {

// Rows are addressed by 32-bit positions in the sort pairs and the band
// index, as for a file.
constexpr std::size_t max_caller_rows = std::numeric_limits<std::uint32_t>::max() - 1;

// Rows copied per work item, and within it per part handed to the folds
// while the part is still in cache.
constexpr std::size_t rows_per_chunk = 1 << 16;
constexpr std::size_t rows_per_part = 1 << 10;

// The columns of `values` that hold a NaN, as bits.
std::uint64_t nan_columns(const double* values) {
  std::uint64_t mask = 0;
  for (std::size_t c = 0; c < input_columns; ++c) {
    // A NaN is the one value unequal to itself; NaNs in columns 0 and 3 give 1 + 8 = 9.
    mask |= static_cast<std::uint64_t>(values[c] != values[c]) << c;
  }
  return mask;
}

VectorTable copy_caller_rows(const CallerRows& source, int threads, ZKeyBuffer z_keys,
                             NanRowCounts* nan_rows) {
  const std::size_t n = source.rows;
  if (n > max_caller_rows) {
    throw ToolError("table: more than " + std::to_string(max_caller_rows) + " rows");
  }
  VectorTable table;
  reserve_rows(table.rows, n);
  // Sized before the workers start, so that the pointers they write through stay valid.
  table.rows.resize(n);
  CutoffFolds folds;
  folds.rows_asked(n);
  PlacedZKeys keys(std::move(z_keys));
  keys.expect(n, n);
  const std::span<TableRow> rows = table.rows;
  // At least one chunk, even for no rows: 65535 rows give 1, 65536 give 2.
  const std::size_t chunks = n / rows_per_chunk + 1;
  // A map for each chunk lets the workers count without a lock; without nan_rows there are none.
  std::vector<NanRowCounts> chunk_nan_rows(nan_rows != nullptr ? chunks : 0);
  parallel_chunks(n, chunks, threads, [&](std::size_t begin, std::size_t end, std::size_t chunk) {
    std::vector<double> values(rows_per_part * input_columns);
    for (std::size_t part = begin; part < end; part += rows_per_part) {
      const std::size_t stop = std::min(end, part + rows_per_part);
      for (std::size_t r = part; r < stop; ++r) {
        double* row = values.data() + (r - part) * input_columns;
        for (std::size_t c = 0; c < input_columns; ++c) {
          row[c] = source.at(r, c);
        }
        if (nan_rows == nullptr) continue;
        if (const std::uint64_t nan = nan_columns(row); nan != 0) {
          ++chunk_nan_rows[chunk][nan];
        }
      }
      pack_rows(values.data(), stop - part, rows.data() + part, table.side);
      folds.fold(rows, part, stop);
      keys.place(rows, part, stop);
    }
  });
  for (const NanRowCounts& counts : chunk_nan_rows) {
    for (const auto& [mask, count] : counts) (*nan_rows)[mask] += count;
  }
  table.end.rows = static_cast<std::int64_t>(n);
  table.cutoff_folds = folds.in_row_order(n);
  table.z_keys_ascend = keys.ascend(n);
  return table;
}

}  // namespace

VectorTable read_rows(const RowSource& source, int threads, ZKeyBuffer z_keys,
                      NanRowCounts* nan_rows) {
  // A file's NaNs are not counted: nan_rows stays as the caller passed it.
  if (const auto* file = std::get_if<InputFile*>(&source)) {
    return read_vector_table(**file, threads, std::move(z_keys));
  }
  return copy_caller_rows(std::get<CallerRows>(source), threads, std::move(z_keys), nan_rows);
}

}  // namespace vof::gapfinder
