#pragma once

// The one reading loop of the fast readers. A table's text is taken in
// large blocks; each block is split at white space into pieces that are
// parsed side by side on the pool while the calling thread reads the next
// block (double buffering), and every parsed piece goes to a sink. The
// stream reader, the placing reader and bandprofile's two readings are
// sinks of this loop; the blocks themselves stay inside it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/input_file.h"
#include "common/table_reader_end.h"

namespace vof {

// How much text the loop takes from the file at a time; its memory is
// bounded by this (and by the longest single token), not by the file.
inline constexpr std::size_t default_table_block_bytes = std::size_t{16} << 20;
// The block on one thread: small enough that a block's values are still in
// the core's caches when they are placed, right after they were parsed
// (faster on a large table; docs/performance.md). With more threads every block is handed to
// them, which costs more than the caches save, and the large block serves.
inline constexpr std::size_t one_thread_table_block_bytes = std::size_t{1} << 20;

// The block for a reading on `threads` threads.
constexpr std::size_t table_block_bytes(int threads) {
  return threads <= 1 ? one_thread_table_block_bytes : default_table_block_bytes;
}

// Below this much text a piece is not worth a thread of its own (and two
// blocks of less are not worth starting threads for).
inline constexpr std::size_t min_piece_bytes = std::size_t{64} << 10;

// One piece of a block's text, as the loop hands it to a sink. Its bounds
// fall just past white space (or at the end of the text), so no token of
// it depends on the text after it; the last piece of a block, its decided
// tail, holds what the text after the block's last white space already
// decides.
struct TextPiece {
  std::size_t index = 0;           // among the reading's pieces, from 0, in file order
  std::size_t block = 0;           // the block that holds it, from 0
  std::size_t position = 0;        // in that block, from 0 (the decided tail last)
  std::uint64_t offset = 0;        // of its first byte, from where the reading began
  std::string_view text;           // its bytes
  std::string_view before;         // the block's text before it
  std::span<const double> values;  // what its parse gave (none when left out)
  std::size_t count = 0;           // its values: values.size(), or as known when left out
  bool left_out = false;           // not parsed (PieceSink::known_count)
  bool stops = false;              // it ends at text that does not convert: the reading ends in it
  std::size_t first_value = 0;     // the values of the reading before it (for take and place)
};

// What a reading does with its parsed pieces: the one interface of the
// loop. A sink takes the values in one of two ways: in file order on the
// calling thread, beside the parse of the next block (take); or on the
// pool, each piece knowing where its values go (places(), then make_room,
// place and block_placed). The other calls let a sink look at a piece on
// the thread that parsed it, or leave a piece out. The loop stops at the
// first piece that stops; a sink that throws stops it too, the exception
// passed to the caller once no thread is working.
class PieceSink {
 public:
  virtual ~PieceSink() = default;

  // Calling thread: block `block` is loaded with `pieces` pieces (its
  // decided tail included) and is parsed next, its text after the pieces
  // of the block before.
  virtual void loaded(std::size_t block, std::size_t pieces) {
    (void)block;
    (void)pieces;
  }

  // Calling thread, once a piece is loaded: the values of a piece that the
  // sink does not need parsed (a reading before counted them), or
  // not_known to have it parsed. A piece left out never stops the reading,
  // so a sink leaves out only pieces a reading before parsed whole. Asked
  // only of pieces whose parse is not needed for the line of a later
  // failure (in a mapped file), never of a decided tail.
  static constexpr std::size_t not_known = static_cast<std::size_t>(-1);
  virtual std::size_t known_count(const TextPiece& piece) {
    (void)piece;
    return not_known;
  }

  // A pool thread, right after the piece's parse, while its values are in
  // the thread's caches; several threads at once. The decided tail, parsed
  // as the block is loaded, is handed over when the block's parse begins.
  virtual void parsed(const TextPiece& piece) { (void)piece; }

  // In file order, on the calling thread: every piece up to the one that
  // stops, left out or not.
  virtual void take(const TextPiece& piece) { (void)piece; }

  // Whether the sink places pieces on the pool instead of taking them.
  virtual bool places() const { return false; }

  // Calling thread, while no piece is being placed: the values [0, values)
  // will be placed.
  virtual void make_room(std::size_t values) { (void)values; }

  // Whether room for [0, values) keeps the values placed before where they
  // are, so that pieces may be placed as they are parsed (make_room_in_place).
  virtual bool room_stays(std::size_t values) const {
    (void)values;
    return false;
  }

  // Any thread, one call at a time, while other pieces are being placed:
  // as make_room, for a count that room_stays allowed.
  virtual void make_room_in_place(std::size_t values) { (void)values; }

  // A pool thread, several at once: the piece's values go to the values
  // from piece.first_value on. The piece's `text` and `before` may already
  // have been given back (the calling thread releases the text before the
  // block being parsed meanwhile): a placing sink reads only `values`.
  virtual void place(const TextPiece& piece) { (void)piece; }

  // Once the placed pieces of a block are all placed, on the pool's own
  // thread or the calling thread, never at once with place: the first value
  // of each, then the end of the last. It may run beside the calling
  // thread's take, loaded or known_count.
  virtual void block_placed(std::span<const std::size_t> first_values) { (void)first_values; }
};

// Reads `file` from where it stands, `columns` values to a row, on
// `threads` threads, blocks of about `block_bytes`, handing every piece to
// `sink`. The end's row count is of the values taken or placed (a partial
// last row is not counted). Throws std::invalid_argument for a table of no
// columns.
TableEnd read_blocks(InputFile& file, int columns, int threads, std::size_t block_bytes,
                     PieceSink& sink);

}  // namespace vof
