#include "common/table_reader_placing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/table_reader_blocks.h"
#include "common/threads.h"

namespace vof {
namespace {

using table_blocks::Block;
using table_blocks::BlockReading;
using table_blocks::ParsedPiece;

// Puts the values of each parsed block straight into the caller's rows: the
// pieces' counts give each piece its first row and column, so the pieces
// are copied side by side; a row may begin in one piece (or block) and end
// in another.
//
// A block is placed in one of two ways. Planned: once all of it is parsed,
// the calling thread counts its pieces and makes room for them, and the
// threads copy the pieces during the next step (plan, place_piece). As
// parsed, when the room keeps its rows in place (RowRoom::fixed_rows): a
// piece is counted as soon as it and the pieces before it are parsed, and
// the thread that parsed it places counted pieces until none is left, its
// own first (still in its cache) when the pieces before it were counted
// already, else those that other threads parsed before the piece that held
// them up; no thread waits for another (begin_as_parsed, parse_and_place,
// finish_as_parsed).
class RowPlacer {
 public:
  static constexpr std::size_t rows_per_told_slice = 1 << 10;

  RowPlacer(int columns, const RowRoom& room)
      : columns_(static_cast<std::size_t>(columns)), room_(room) {}

  // Decides where the block's values go, up to the first text that does
  // not convert (the values after it are never read), and makes room for
  // them; the end of the reading when the block holds such text.
  std::optional<TableEnd> plan(BlockReading& reading, const Block& block) {
    first_value_.clear();
    std::size_t total = placed_;
    const char* failure = nullptr;
    for (std::size_t i = 0; i <= block.piece_count() && failure == nullptr; ++i) {
      const ParsedPiece& piece = block.pieces[i];
      first_value_.push_back(total);
      total += piece.count;
      reading.passed(piece);
      failure = piece.failure;
    }
    first_value_.push_back(total);
    grow_to(rows_for(total));
    placed_ = total;
    if (failure) {
      return reading.end_at(rows(), failure, block);
    }
    return std::nullopt;
  }

  // Pieces of the planned block whose values are placed.
  std::size_t planned_pieces() const { return first_value_.size() - 1; }

  // Copies the values of piece `i` of the planned block to their rows.
  void place_piece(const Block& block, std::size_t i) const {
    place_values(block.pieces[i].values(), first_value_[i], base_);
  }

  // Once every planned piece is placed: tells of the rows that begin in
  // one piece and are complete by the end of a later one, each once.
  void tell_rows_across_pieces() { tell_rows_across(first_value_); }

  // Whether `block`, parsed next, can be placed as it is parsed: the room
  // keeps its rows in place up to the most its text can hold (every value
  // but a piece's first takes two bytes or more), and has been asked for
  // room before (the first call of grow_to is the calling thread's).
  bool can_place_as_parsed(const Block& block) const {
    if (room_.fixed_rows == 0 || rows_asked_ == 0) return false;
    std::size_t most = placed_ + block.pieces[block.piece_count()].count;
    for (std::size_t i = 0; i < block.piece_count(); ++i) {
      most += static_cast<std::size_t>(block.bounds[i + 1] - block.bounds[i]) / 2 + 1;
    }
    return rows_for(most) <= room_.fixed_rows;
  }

  // Makes ready to place `block` as it is parsed; after plan for the block
  // before it, if any.
  void begin_as_parsed(const Block& block) {
    const std::size_t pieces = block.piece_count();
    as_parsed_.parsed.assign(pieces, 0);
    // Room for every piece and the decided tail, then the end.
    as_parsed_.first_value.assign(pieces + 2, 0);
    as_parsed_.counted = 0;
    as_parsed_.claimed = 0;
    as_parsed_.total = placed_;
    as_parsed_.ended = false;
  }

  // Parses piece `i` of `block`, then places pieces that are counted and
  // that no thread has taken, one at a time, as long as there are any:
  // its own first when the pieces before it are counted, while its values
  // are in this thread's cache, else those that others parsed first.
  void parse_and_place(Block& block, std::size_t i) {
    take_spare_room(block.pieces[i]);
    table_blocks::parse_piece(block, i);
    std::unique_lock lock(as_parsed_.mutex);
    as_parsed_.parsed[i] = 1;
    count_parsed_pieces(block);
    while (as_parsed_.claimed < as_parsed_.counted) {
      const std::size_t k = as_parsed_.claimed++;
      double* base = grow_in_place(rows_for(as_parsed_.first_value[k] + block.pieces[k].count));
      lock.unlock();
      // A counted piece's first value is written once, before it is
      // claimed, and never again.
      place_values(block.pieces[k].values(), as_parsed_.first_value[k], base);
      lock.lock();
      give_back_room(block.pieces[k]);
    }
  }

  // Once every piece of the block is parsed (and so placed): places its
  // decided tail, tells of the rows across pieces and counts its line
  // breaks; the end of the reading when the block holds text that does not
  // convert.
  std::optional<TableEnd> finish_as_parsed(BlockReading& reading, const Block& block) {
    AsParsed& a = as_parsed_;
    const char* failure = nullptr;
    std::size_t planned = a.counted;
    if (a.ended) failure = block.pieces[planned - 1].failure;
    if (failure == nullptr) {
      // Every piece is counted now; the tail follows them.
      const ParsedPiece& tail = block.pieces[block.piece_count()];
      a.first_value[planned] = a.total;
      a.total += tail.count;
      failure = tail.failure;
      place_values(tail.values(), a.first_value[planned], grow_in_place(rows_for(a.total)));
      ++planned;
    }
    a.first_value.resize(planned + 1);
    a.first_value[planned] = a.total;
    tell_rows_across(a.first_value);
    for (std::size_t i = 0; i < planned; ++i) reading.passed(block.pieces[i]);
    placed_ = a.total;
    if (failure) return reading.end_at(rows(), failure, block);
    return std::nullopt;
  }

  // Complete rows planned; a partial row is never counted.
  std::int64_t rows() const { return static_cast<std::int64_t>(placed_ / columns_); }

 private:
  // The block being placed as it is parsed; guarded by `mutex` but for the
  // first values of claimed pieces, which no thread writes again.
  struct AsParsed {
    std::mutex mutex;
    std::vector<char> parsed;              // per piece: its parse is done
    std::vector<std::size_t> first_value;  // per counted piece
    std::size_t counted = 0;               // pieces before this are counted, in order
    std::size_t claimed = 0;               // pieces before this are taken by a thread
    std::size_t total = 0;                 // values up to the end of the counted pieces
    bool ended = false;                    // a counted piece stops at text that does not convert
  };

  // The rows that hold `values` values, a partial last one included.
  std::size_t rows_for(std::size_t values) const { return (values + columns_ - 1) / columns_; }

  // A piece placed as it is parsed needs its values only until they are
  // placed: its room is then given back, and the next piece parsed takes
  // the room given back last, most often by the same thread, whose cache
  // still holds it. The values then mostly never reach memory, and a few
  // rooms serve all the pieces. A piece's own room, from a block planned
  // before, joins the spare ones at the far end.
  void take_spare_room(ParsedPiece& piece) {
    const std::lock_guard lock(as_parsed_.mutex);
    if (piece.storage) {
      spare_rooms_.insert(spare_rooms_.begin(), {std::move(piece.storage), piece.capacity});
      piece.capacity = 0;
    }
    if (spare_rooms_.empty()) return;
    piece.storage = std::move(spare_rooms_.back().storage);
    piece.capacity = spare_rooms_.back().capacity;
    spare_rooms_.pop_back();
  }

  // Under as_parsed_.mutex, once the piece's values are placed.
  void give_back_room(ParsedPiece& piece) {
    spare_rooms_.push_back({std::move(piece.storage), piece.capacity});
    piece.capacity = 0;
  }

  // Counts the parsed pieces that follow the counted ones, up to the first
  // that stops at text that does not convert; the pieces after it are
  // never placed.
  void count_parsed_pieces(const Block& block) {
    AsParsed& a = as_parsed_;
    while (!a.ended && a.counted < a.parsed.size() && a.parsed[a.counted]) {
      const ParsedPiece& piece = block.pieces[a.counted];
      a.first_value[a.counted] = a.total;
      a.total += piece.count;
      a.ended = piece.failure != nullptr;
      ++a.counted;
    }
  }

  void grow_to(std::size_t rows) {
    if (rows <= rows_asked_) return;
    base_ = room_.grow_to(rows);
    rows_asked_ = rows;
  }

  // grow_to for a block placed as it is parsed, where other threads copy
  // rows meanwhile: the room must not move them. The room has been asked
  // before (can_place_as_parsed), so base_ is set and stays as it is.
  double* grow_in_place(std::size_t rows) {
    if (rows > rows_asked_) {
      if (room_.grow_to(rows) != base_) {
        throw std::logic_error("a room that keeps its rows in place moved them");
      }
      rows_asked_ = rows;
    }
    return base_;
  }

  // Copies `values`, whose first is value `first` of the table, to the
  // rows at `base`, a slice at a time when the rows are told of, so that
  // they are told of while still in the cache.
  void place_values(std::span<const double> values, std::size_t first, double* base) const {
    if (!room_.rows_placed) {
      scatter(values, first, base);
      return;
    }
    // The rows these values hold whole; a row that another piece began or
    // finishes may still be being written (tell_rows_across).
    std::size_t told = (first + columns_ - 1) / columns_;
    const std::size_t slice = rows_per_told_slice * columns_;
    for (std::size_t k = 0; k < values.size(); k += slice) {
      const std::size_t n = std::min(slice, values.size() - k);
      scatter(values.subspan(k, n), first + k, base);
      const std::size_t complete = (first + k + n) / columns_;
      if (told < complete) room_.rows_placed(told, complete);
      told = std::max(told, complete);
    }
  }

  // Tells of the rows that begin in one piece and are complete by the end
  // of a later one, each once; `first_value` per placed piece, then the end.
  void tell_rows_across(std::span<const std::size_t> first_value) {
    if (!room_.rows_placed) return;
    for (std::size_t i = 0; i + 1 < first_value.size(); ++i) {
      if (first_value[i] % columns_ == 0) continue;
      const std::size_t row = first_value[i] / columns_;
      if ((row + 1) * columns_ > first_value.back()) continue;  // not complete yet
      if (row < rows_across_told_) continue;
      room_.rows_placed(row, row + 1);
      rows_across_told_ = row + 1;
    }
  }

  // The row's padding after its values; one double of it (a table's
  // column of results) is set by a store, not by a call to fill.
  void finish_row(double* row) const {
    if (room_.stride == columns_ + 1) {
      row[columns_] = 0.0;
    } else {
      std::fill(row + columns_, row + room_.stride, 0.0);
    }
  }

  // The whole rows of `values` from `i` on, to the table from `row` on;
  // `i` and `row` are left after them. Rows of up to a dozen values are
  // copied as blocks of a size fixed at compile time: a copy whose length
  // is known only at run time is a library call per row.
  void place_whole_rows(std::span<const double> values, std::size_t& i, double*& row) const {
    if (place_fixed_rows(values, i, row, std::make_index_sequence<12>{})) return;
    for (; values.size() - i >= columns_; i += columns_, row += room_.stride) {
      std::copy_n(values.data() + i, columns_, row);
      finish_row(row);
    }
  }

  // place_rows_of<columns_> when columns_ is one of 1 .. sizeof...(n); false otherwise.
  template <std::size_t... n>
  bool place_fixed_rows(std::span<const double> values, std::size_t& i, double*& row,
                        std::index_sequence<n...>) const {
    return ((columns_ == n + 1 && (place_rows_of<n + 1>(values, i, row), true)) || ...);
  }

  template <std::size_t columns>
  void place_rows_of(std::span<const double> values, std::size_t& i, double*& row) const {
    for (; values.size() - i >= columns; i += columns, row += room_.stride) {
      std::memcpy(row, values.data() + i, columns * sizeof(double));
      finish_row(row);
    }
  }

  // Copies `values` to the table at `base` from position `first` on.
  void scatter(std::span<const double> values, std::size_t first, double* base) const {
    if (values.empty()) return;
    double* row = base + first / columns_ * room_.stride;
    const std::size_t column = first % columns_;
    std::size_t i = 0;
    if (column != 0) {  // the rest of a row begun before this piece
      i = std::min(columns_ - column, values.size());
      std::copy_n(values.data(), i, row + column);
      if (column + i < columns_) return;
      finish_row(row);
      row += room_.stride;
    }
    place_whole_rows(values, i, row);
    // The start of a row that a later piece finishes.
    std::copy(values.begin() + static_cast<std::ptrdiff_t>(i), values.end(), row);
  }

  std::size_t columns_;
  const RowRoom& room_;
  std::size_t placed_ = 0;  // values planned, those of a partial row included
  std::size_t rows_asked_ = 0;
  std::size_t rows_across_told_ = 0;  // rows across pieces told of are below this
  double* base_ = nullptr;
  std::vector<std::size_t> first_value_;  // per planned piece, then the end
  AsParsed as_parsed_;
  struct Room {
    std::unique_ptr<double[]> storage;
    std::size_t capacity = 0;
  };
  std::vector<Room> spare_rooms_;  // guarded by as_parsed_.mutex
};

std::size_t text_bytes(const Block* block) { return block ? block->size : 0; }

// Job `i` of placing `placing` pieces and parsing `parsing` pieces together:
// the two kinds alternate, so that copies, which wait on memory, run beside
// parses, which wait on the cores. Gives whether it is a placing, and the piece.
std::pair<bool, std::size_t> job_of(std::size_t i, std::size_t placing, std::size_t parsing) {
  const std::size_t both = 2 * std::min(placing, parsing);
  if (i < both) return {i % 2 == 0, i / 2};
  return {placing > parsing, i - both / 2};
}

// Places the rows of the planned block `to_place` and parses `to_parse`,
// either of which may be missing, on the threads at once; placing the
// pieces of `to_parse` as they are parsed when `as_parsed`.
void place_and_parse(RowPlacer& rows, const Block* to_place, Block* to_parse, bool as_parsed,
                     int threads) {
  const std::size_t placing = to_place ? rows.planned_pieces() : 0;
  const std::size_t parsing = to_parse ? to_parse->piece_count() : 0;
  const std::size_t jobs = placing + parsing;
  parallel_chunks(jobs, jobs, threads, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) {
      const auto [placement, piece] = job_of(i, placing, parsing);
      if (placement) {
        rows.place_piece(*to_place, piece);
      } else if (as_parsed) {
        rows.parse_and_place(*to_parse, piece);
      } else {
        table_blocks::parse_piece(*to_parse, piece);
      }
    }
  });
  if (to_place) rows.tell_rows_across_pieces();
}

}  // namespace

TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowRoom& room) {
  return read_numeric_table_into(file, columns, threads, room, table_block_bytes(threads));
}

TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowRoom& room,
                                 std::size_t block_bytes) {
  if (columns >= 1 && room.stride < static_cast<std::size_t>(columns)) {
    throw std::invalid_argument("a row's room is narrower than its columns");
  }
  BlockReading reading(file, columns, threads, block_bytes);
  RowPlacer rows(columns, room);
  // Three blocks in turn: while the calling thread reads the next text into
  // one, the threads place the rows of the one parsed before and parse the
  // one read before. With one thread every step runs in the calling
  // thread, one after the other. A block placed as it is parsed is done
  // within its step.
  Block blocks[3];
  reading.load(nullptr, blocks[0]);
  bool placed_already = false;  // the block before was placed as it was parsed
  for (std::size_t k = 0;; ++k) {
    const Block* to_place = k > 0 && !placed_already ? &blocks[(k - 1) % 3] : nullptr;
    Block* to_parse = to_place == nullptr || !to_place->last ? &blocks[k % 3] : nullptr;
    Block* to_read = to_parse != nullptr && !to_parse->last ? &blocks[(k + 1) % 3] : nullptr;
    if (to_place) {
      if (auto end = rows.plan(reading, *to_place)) {
        place_and_parse(rows, to_place, nullptr, false, reading.threads());
        return *end;
      }
    }
    // The first block is planned: its count decides the room's first call.
    const bool as_parsed =
        to_parse != nullptr && k > 0 && reading.threaded() && rows.can_place_as_parsed(*to_parse);
    if (as_parsed) rows.begin_as_parsed(*to_parse);
    // Small blocks are not worth starting threads for.
    const bool small = text_bytes(to_place) + text_bytes(to_parse) < table_blocks::min_piece_bytes;
    const int step_threads = small ? 1 : reading.threads();
    run_beside(
        !small && reading.threaded(),
        [&] { place_and_parse(rows, to_place, to_parse, as_parsed, step_threads); },
        [&] {
          // The text before the block being parsed was parsed a step ago:
          // given back here, beside the work, not between the steps.
          if (to_parse) reading.done_before(to_parse->begin());
          if (to_read) reading.load(to_parse, *to_read);
        });
    if (as_parsed) {
      if (auto end = rows.finish_as_parsed(reading, *to_parse)) return *end;
      if (to_parse->last) return reading.end_of_file(rows.rows());
    }
    if (to_parse == nullptr) return reading.end_of_file(rows.rows());
    placed_already = as_parsed;
  }
}

}  // namespace vof
