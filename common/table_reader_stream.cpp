#include "common/table_reader_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "common/table_reader_blocks.h"
#include "common/threads.h"
#include "common/tool_error.h"

namespace vof {
namespace {

using table_blocks::Block;
using table_blocks::BlockReading;

// Gathers values until `columns` of them make a row, and hands complete
// rows on; a row may begin in one piece of text and end in the next.
class RowAssembler {
 public:
  RowAssembler(int columns, const RowSink& sink)
      : columns_(static_cast<std::size_t>(columns)), sink_(sink) {
    partial_.reserve(columns_);
  }

  void add(std::span<const double> values) {
    std::size_t used = 0;
    if (!partial_.empty()) {
      used = std::min(columns_ - partial_.size(), values.size());
      partial_.insert(partial_.end(), values.begin(), values.begin() + used);
      if (partial_.size() < columns_) return;
      sink_(partial_);
      ++rows_;
      partial_.clear();
    }
    const std::size_t whole = (values.size() - used) / columns_;
    if (whole > 0) {
      sink_(values.subspan(used, whole * columns_));
      rows_ += static_cast<std::int64_t>(whole);
      used += whole * columns_;
    }
    partial_.assign(values.begin() + used, values.end());
  }

  // Complete rows delivered; a partial row is never counted.
  std::int64_t rows() const { return rows_; }

 private:
  std::size_t columns_;
  const RowSink& sink_;
  std::vector<double> partial_;
  std::int64_t rows_ = 0;
};

void parse_block(Block& block, int threads) {
  const std::size_t count = block.piece_count();
  parallel_chunks(count, count, threads, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) table_blocks::parse_piece(block, i);
  });
}

// Hands the block's rows on in order; the end of the reading when the
// block holds text that does not convert.
std::optional<TableEnd> deliver_block(BlockReading& reading, const Block& block,
                                      RowAssembler& rows) {
  for (std::size_t i = 0; i <= block.piece_count(); ++i) {
    const table_blocks::ParsedPiece& piece = block.pieces[i];
    rows.add(piece.values());
    reading.passed(piece);
    if (piece.failure) return reading.end_at(rows.rows(), piece.failure, block);
  }
  return std::nullopt;
}

}  // namespace

TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink) {
  return read_numeric_table(file, columns, threads, sink, table_block_bytes(threads));
}

TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink,
                            std::size_t block_bytes) {
  BlockReading reading(file, columns, threads, block_bytes);
  RowAssembler rows(columns, sink);
  // Two blocks in turn: while one is parsed, the rows of the other are
  // delivered and then the next text is read into it. With one thread
  // every step runs in the calling thread, one after the other.
  Block blocks[2];
  reading.load(nullptr, blocks[0]);
  for (std::size_t k = 0;; ++k) {
    Block& current = blocks[k % 2];
    Block& other = blocks[(k + 1) % 2];
    // The parse of this block beside the delivery of the one before and the
    // loading of the next.
    std::optional<TableEnd> end;
    run_beside(
        reading.threaded(), [&] { parse_block(current, reading.threads()); },
        [&] {
          if (k > 0) {
            end = deliver_block(reading, other, rows);
            if (end) return;
            reading.done_before(current.begin());
          }
          if (!current.last) reading.load(&current, other);
        });
    if (end) return *end;
    if (current.last) {
      if (auto last_end = deliver_block(reading, current, rows)) return *last_end;
      return reading.end_of_file(rows.rows());
    }
  }
}

bool can_read_again(const InputFile& file) { return file.regular_size() >= 0; }

void rewind_for_reading_again(InputFile& file) {
  if (!can_read_again(file)) {
    throw ToolError("cannot read '" + file.path() + "' twice: it is not a regular file");
  }
  if (::lseek(file.descriptor(), 0, SEEK_SET) != 0) {
    throw ToolError(describe_errno("cannot read", file.path(), errno));
  }
}

}  // namespace vof
