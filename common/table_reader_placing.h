#pragma once

// The placing fast reader: the block loop (block_loop.h) with a sink that
// puts the rows into the caller's buffer itself, several threads at once,
// instead of handing them on.

#include <cstddef>
#include <functional>

#include "common/block_loop.h"
#include "common/input_file.h"
#include "common/table_reader_end.h"

namespace vof {

// The caller's buffer for the rows: row r starts `stride` doubles after
// row r - 1 (stride >= columns); its first `columns` doubles take the
// values and the rest are set to zero.
struct RowBuffer {
  std::size_t stride = 0;
  // Makes rows [0, rows) writable, keeping what the rows before held, and
  // returns where row 0 is. Called between blocks on the calling thread,
  // with growing counts; the last row asked for may be partial.
  std::function<double*(std::size_t rows)> grow_to;
  // If set, called with the rows [first_row, end_row) as soon as they are
  // complete, on the thread that placed them (while they are in its cache),
  // several threads at once. Every row of the result is reported once; a
  // row the reading does not count never is.
  std::function<void(std::size_t first_row, std::size_t end_row)> rows_placed = {};
  // If not 0: grow_to asked for at most this many rows keeps the rows where
  // they are, and may then also be called from the placing threads (one
  // call at a time, with growing counts). The reader then places each piece
  // of a block as soon as the pieces before it are counted, while its
  // values are still in the cache of the thread that parsed them, instead
  // of a block later. A call of grow_to on the calling thread may change
  // it (a buffer reserved once the first block is counted, or grown past
  // it); the reader reads it there, between blocks.
  std::size_t fixed_rows = 0;
  // If set, the rows are the caller's own layout, and the reader does not
  // write them (stride is then not used; grow_to's result only tells
  // whether the rows moved): it hands each run of whole rows to
  // pack(values, first_row, rows), `values` holding their rows x columns
  // doubles in row order, on the thread that placed them, before
  // rows_placed reports them. A row that begins in one piece and ends in
  // another is gathered first and packed alone once complete.
  std::function<void(const double* values, std::size_t first_row, std::size_t rows)> pack = {};
};

// The rows [0, TableEnd::rows) of `buffer` hold what read_numeric_table
// would deliver; at most one row beyond them may have been asked for (a
// partial row), which the caller drops.
TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowBuffer& buffer,
                                 std::size_t block_bytes);
// The same with the block for the thread count.
TableEnd read_numeric_table_into(InputFile& file, int columns, int threads,
                                 const RowBuffer& buffer);

}  // namespace vof
