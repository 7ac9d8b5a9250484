/*
 * Delivers a table as complete rows in file order by giving the block loop a sink that joins
 * values across piece edges. Each piece first completes the row left open by the one before, then
 * its whole rows go on in one call, and the remainder waits for the next piece. A second reading
 * needs the file put back at its start first.
 */
#include "common/table_reader_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/block_loop.h"
#include "common/tool_error.h"

namespace vof {
namespace {

// Gathers the values of the pieces, in file order, until `columns` of them
// make a row, and hands complete rows on; a row may begin in one piece of
// text and end in the next.
class RowAssembler : public PieceSink {
 public:
  // At least one column is assumed, since add() divides by columns_. The sink is kept by reference
  // and must outlive the assembler.
  RowAssembler(int columns, const RowSink& sink)
      : columns_(static_cast<std::size_t>(std::max(columns, 1))), sink_(sink) {
    partial_.reserve(columns_);
  }

  void take(const TextPiece& piece) override { add(piece.values); }

 private:
  void add(std::span<const double> values) {
    std::size_t used = 0;
    // With 3 columns, a piece of 4 values delivers one row and keeps 1 value; a following piece of
    // 5 gives 2 to complete that row, then delivers its other 3 directly.
    if (!partial_.empty()) {
      used = std::min(columns_ - partial_.size(), values.size());
      partial_.insert(partial_.end(), values.begin(), values.begin() + used);
      if (partial_.size() < columns_) return;
      sink_(partial_);
      partial_.clear();
    }
    const std::size_t whole = (values.size() - used) / columns_;
    if (whole > 0) {
      sink_(values.subspan(used, whole * columns_));
      used += whole * columns_;
    }
    partial_.assign(values.begin() + used, values.end());
  }

  std::size_t columns_;
  const RowSink& sink_;
  std::vector<double> partial_;
};

}  // namespace

TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink) {
  return read_numeric_table(file, columns, threads, sink, table_block_bytes(threads));
}

TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink,
                            std::size_t block_bytes) {
  // Values still waiting in the assembler when the loop ends are never delivered, so the sink sees
  // no partial row.
  RowAssembler rows(columns, sink);
  return read_blocks(file, columns, threads, block_bytes, rows);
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
