#pragma once

// The streaming fast reader: the block loop (block_loop.h) with a sink
// that hands complete rows to the caller in file order, block after block,
// while the next block is parsed; its memory is that of two blocks,
// whatever the size of the file.

#include <cstddef>
#include <functional>
#include <span>

#include "common/block_loop.h"
#include "common/input_file.h"
#include "common/table_reader_end.h"

namespace vof {

// Receives complete rows, `columns` values each, row after row, in file
// order; one call may hold several rows (a multiple of `columns` values),
// and the calls together deliver exactly TableEnd::rows rows.
using RowSink = std::function<void(std::span<const double> values)>;

// Reads `file` from where it stands, with the block for the thread count.
TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink);

// The same with another block size (tests use tiny blocks to split tokens
// at block edges).
TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink,
                            std::size_t block_bytes);

// Whether `file` can be read a second time (it is a regular file).
bool can_read_again(const InputFile& file);

// Puts a regular file back at its start, so that read_numeric_table reads
// it once more, mapped again where the first reading was. Throws ToolError
// for a file that cannot be read again (a pipe, a FIFO, a device).
void rewind_for_reading_again(InputFile& file);

}  // namespace vof
