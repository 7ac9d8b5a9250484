#pragma once

// The block loop's internals (block_loop.cpp), known only inside common/:
// the file's text taken in large blocks (views of the file mapped in
// memory where it can be mapped, else reads into the block's own storage),
// each split at white space into pieces that are parsed side by side, the
// undecided bytes at a block's end carried into the next one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/block_loop.h"
#include "common/input_file.h"
#include "common/mapped_text.h"
#include "common/table_reader_end.h"

namespace vof {

namespace table_blocks {

// Throws std::invalid_argument for a table of no columns.
void check_columns(int columns);

// What one piece of a block gave: its values in order, and where it
// stopped when it met text that does not convert. Each on cache lines of
// its own, as pieces are filled by different threads side by side.
struct alignas(64) ParsedPiece {
  // A buffer for the most values the piece's text can hold (every value
  // but one takes two bytes or more), left uninitialised: only the first
  // `count` are written, and only the pages they touch are used.
  std::unique_ptr<double[]> storage;
  std::size_t capacity = 0;
  std::size_t count = 0;
  const char* failure = nullptr;  // first byte of that text, or none
  std::int64_t line_breaks = 0;   // before `failure`, or in the whole piece (when counted)

  std::span<const double> values() const { return {storage.get(), count}; }

  // The same piece of the next block is a few bytes longer or shorter (its
  // bounds fall on white space): the buffer is taken with a margin, so
  // that it is taken once, not afresh for every other block. A fresh buffer
  // costs a page fault per page the parse writes, and a run of a large
  // table on a fresh buffer each time took 120 MB of such pages. A buffer
  // of one value per byte would take twice the address space, which a
  // limit of it (`ulimit -v`) counts whether or not the pages are touched.
  double* buffer_for_text(std::size_t bytes) {
    const std::size_t values = (bytes + 1) / 2;
    if (capacity < values) {
      const std::size_t wanted = values + values / 8;
      storage = std::make_unique_for_overwrite<double[]>(wanted);
      capacity = wanted;
    }
    return storage.get();
  }

  void clear() {
    count = 0;
    failure = nullptr;
    line_breaks = 0;
  }
};

// One block of the file's text, split into pieces that are parsed
// together. Its last piece holds what the text after the last white space
// already decides; the bytes after that are carried into the next block.
// The text is either the block's own storage, read into, or a view of the
// mapped file.
struct Block {
  std::vector<char> storage;  // the text, when it is read rather than mapped
  const char* text = nullptr;
  std::size_t size = 0;
  std::vector<const char*> bounds;  // pieces [bounds[i], bounds[i + 1])
  std::vector<ParsedPiece> pieces;  // one per piece, then the decided tail
  const char* carry = nullptr;      // [carry, end()) continues in the next block
  bool last = false;                // nothing is read after this block
  bool count_lines = true;          // the pieces count their line breaks

  const char* begin() const { return text; }
  const char* end() const { return text + size; }
  std::size_t piece_count() const { return bounds.size() - 1; }
};

// Parses piece `i` of `block`, which ends in white space or at the end of
// the file, so no token in it depends on the text after it.
void parse_piece(Block& block, std::size_t i);

// Where the blocks' text comes from: the mapped file when it can be
// mapped, else reads into each block's storage.
class TextSource {
 public:
  explicit TextSource(InputFile& file);

  // Gives `block` the carry of `previous` (if any) and `wanted` bytes of
  // text after it where the file has them, mapped already when the file is;
  // false once the file has ended.
  // Its pages are mapped now when `map_now` (else by map_ahead, or as the
  // parse meets them).
  bool load(const Block* previous, Block& block, std::size_t wanted, bool map_now = true);

  // The text that load gives the block after `previous` (`wanted` bytes
  // where the file has them) when the file is mapped, else none.
  std::span<const char> next_text(const Block& previous, std::size_t wanted) const;

  // Maps the pages of `text`, of next_text, now; on any thread.
  void map_ahead(std::span<const char> text) {
    if (mapped_) mapped_->map_ahead(text.data(), text.size());
  }

  // The text before `p` is not looked at again (but for line_of).
  void done_before(const char* p);

  // The 1-based line of `text`, after `line_breaks` counted by the pieces
  // before it.
  std::int64_t line_of(const char* text, std::int64_t line_breaks);

 private:
  InputFile& file_;
  std::optional<MappedText> mapped_;
};

// The set-up and the running state of one fast reading: the checked
// arguments, the text source, and the line breaks of the text handed on.
class BlockReading {
 public:
  // Throws std::invalid_argument for a table of no columns.
  BlockReading(InputFile& file, int columns, int threads, std::size_t block_bytes);

  int threads() const { return threads_; }

  // Whether a step runs beside the calling thread (run_beside) on a thread
  // of its own: when there are several; else after the caller's part.
  bool threaded() const { return threads_ > 1; }

  // Fills `block` with the carry of `previous` (if any) and fresh text, and
  // decides how it is split; its pages are mapped now when `map_now`.
  void load(const Block* previous, Block& block, bool map_now = true);

  // The mapped text that load gives the block after `previous`, or none
  // when the file is read.
  std::span<const char> next_text(const Block& previous) const {
    return source_.next_text(previous, wanted_after(&previous));
  }

  // Maps the pages of `text`, of next_text, now; on any thread.
  void map_ahead(std::span<const char> text) { source_.map_ahead(text); }

  // The text before `p` is not looked at again.
  void done_before(const char* p) { source_.done_before(p); }

  // Counts the line breaks of a piece whose values were handed on.
  void passed(const ParsedPiece& piece) { line_breaks_ += piece.line_breaks; }

  // The end at the failure of the last piece passed in `block`.
  TableEnd end_at(std::int64_t rows, const char* failure, const Block& block) {
    TableEnd end =
        ended_on_text(rows, source_.line_of(failure, line_breaks_), failure, block.end());
    end.first_line_numbers = first_line_numbers_;
    return end;
  }

  // The end at the end of the file.
  TableEnd end_of_file(std::int64_t rows) const {
    TableEnd end;
    end.rows = rows;
    end.first_line_numbers = first_line_numbers_;
    return end;
  }

 private:
  // The bytes the block after `previous` (if any) is given.
  std::size_t wanted_after(const Block* previous) const;

  int threads_;
  std::size_t block_bytes_;
  TextSource source_;
  std::int64_t line_breaks_ = 0;  // in all the text handed on so far
  std::int64_t first_line_numbers_ = -1;
};

}  // namespace table_blocks
}  // namespace vof
