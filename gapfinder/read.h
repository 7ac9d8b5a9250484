#pragma once

// The read stage: the rows of the table from where they come, the `input`
// file or a caller's rows in memory, into the vector table. As each part
// of the rows is placed, while it is in the placing thread's cache, it is
// folded for the cut-offs (the cut-off stage's fold_cutoff_rows) and its z
// values are written to the first sort's buffer (PlacedZKeys), so neither
// stage needs a pass of its own over the whole table.

#include <cstddef>
#include <cstdint>
#include <map>
#include <variant>

#include "common/input_file.h"
#include "gapfinder/placed_z_keys.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {

// A caller's table of input_columns doubles a row: the value (r, c) at
// `data + r * row_stride + c * column_stride` (strides in bytes, any sign).
struct CallerRows {
  const char* data = nullptr;
  std::size_t rows = 0;
  std::ptrdiff_t row_stride = 0;
  std::ptrdiff_t column_stride = 0;

  double at(std::size_t r, std::size_t c) const {
    return *reinterpret_cast<const double*>(data + static_cast<std::ptrdiff_t>(r) * row_stride +
                                            static_cast<std::ptrdiff_t>(c) * column_stride);
  }
};

// Where the rows come from: a file read as `input` is (the reading ends at
// the first value that does not convert), or a caller's rows, all taken.
using RowSource = std::variant<InputFile*, CallerRows>;

// Rows holding a NaN, by the set of their columns that hold one (bit c for
// column c): set -> rows.
using NanRowCounts = std::map<std::uint64_t, std::size_t>;

// The stage's entry point. A file goes through read_vector_table; a
// caller's rows are copied on `threads` threads, with the same folds and z
// keys, and counted into `nan_rows` when it is given (while each row is at
// hand: a caller that wants them needs no pass of its own). Throws
// ToolError for more rows than the stages can address.
VectorTable read_rows(const RowSource& source, int threads, ZKeyBuffer z_keys,
                      NanRowCounts* nan_rows = nullptr);

}  // namespace vof::gapfinder
