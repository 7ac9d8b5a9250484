#pragma once

// Numeric table text: values separated by white space, read one "%lf " at a
// time and taken `columns` at a time per row, line breaks carrying no
// meaning. The reading ends at the first read that fails: at the end of the
// file, or at text that does not convert (then the row being read is not
// counted, even when a later read of that row would convert). A partial last
// row is dropped.
//
// The fast reader takes the file in large blocks (views of the file mapped
// in memory where it can be mapped, else reads), splits each block at white
// space into chunks that are parsed in parallel, and hands the complete rows
// to the caller in file order; the plain reader makes one read at a time.
// Both deliver the same values and the same end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/input_file.h"

namespace vof {

struct TableEnd {
  std::int64_t rows = 0;  // complete rows read
  bool on_text = false;   // the reading ended at text that does not convert
  std::int64_t line = 0;  // 1-based line of that text (when on_text)
  std::string excerpt;    // up to 40 bytes of that text, as found (when on_text)
};

// Receives complete rows, `columns` values each, row after row, in file
// order; one call may hold several rows (a multiple of `columns` values),
// and the calls together deliver exactly TableEnd::rows rows.
using RowSink = std::function<void(std::span<const double> values)>;

// The one-line note for an ending on text, e.g.
// "input: reading stopped at row 3 (line 4): \"abc\" is not a number".
std::string describe_text_end(const std::string& path, const TableEnd& end);

// How much text the fast reader takes from the file at a time; its memory
// is bounded by this (and by the longest single token), not by the file.
inline constexpr std::size_t default_table_block_bytes = std::size_t{16} << 20;
// The block on one thread: small enough that a block's values are still in
// the core's caches when they are placed, right after they were parsed
// (8% faster on a large table). With more threads every block is handed to
// them, which costs more than the caches save, and the large block serves.
inline constexpr std::size_t one_thread_table_block_bytes = std::size_t{1} << 20;

// The block for a reading on `threads` threads.
constexpr std::size_t table_block_bytes(int threads) {
  return threads <= 1 ? one_thread_table_block_bytes : default_table_block_bytes;
}

// With the block for the thread count.
TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink);

// The same with another block size (tests use tiny blocks to split tokens
// at block edges).
TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink,
                            std::size_t block_bytes);

// Where the reader puts rows itself, in parallel, instead of handing them to
// a sink: row r starts `stride` doubles after row r - 1 (stride >= columns);
// its first `columns` doubles take the values and the rest are set to zero.
struct RowRoom {
  std::size_t stride = 0;
  // Makes rows [0, rows) writable, keeping what the rows before held, and
  // returns where row 0 is. Called between blocks on the calling thread,
  // with growing counts; the last row asked for may be partial.
  std::function<double*(std::size_t rows)> grow_to;
};

// The fast reader writing straight into `room`: the rows [0, TableEnd::rows)
// hold what read_numeric_table would deliver; at most one row beyond them
// may have been asked for (a partial row), which the caller drops.
TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowRoom& room,
                                 std::size_t block_bytes);
// The same with the block for the thread count.
TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowRoom& room);

// One value at a time through scan_number; the reference for the fast reader.
TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink);

}  // namespace vof
