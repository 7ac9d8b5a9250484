#include "common/table_reader_placing.h"

#include <algorithm>
#include <cstring>
#include <optional>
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
    grow_to((total + columns_ - 1) / columns_);
    placed_ = total;
    if (failure) {
      return reading.end_at(rows(), failure, block);
    }
    return std::nullopt;
  }

  // Pieces of the planned block whose values are placed.
  std::size_t planned_pieces() const { return first_value_.size() - 1; }

  // Copies the values of piece `i` of the planned block to their rows, a
  // slice at a time when the rows are told of, so that they are told of
  // while still in the cache.
  void place_piece(const Block& block, std::size_t i) const {
    const std::span<const double> values = block.pieces[i].values();
    if (!room_.rows_placed) {
      scatter(values, first_value_[i]);
      return;
    }
    // The rows this piece holds whole; a row that another piece began or
    // finishes may still be being written (tell_rows_across_pieces).
    std::size_t told = (first_value_[i] + columns_ - 1) / columns_;
    const std::size_t slice = rows_per_told_slice * columns_;
    for (std::size_t k = 0; k < values.size(); k += slice) {
      const std::size_t n = std::min(slice, values.size() - k);
      scatter(values.subspan(k, n), first_value_[i] + k);
      const std::size_t complete = (first_value_[i] + k + n) / columns_;
      if (told < complete) room_.rows_placed(told, complete);
      told = std::max(told, complete);
    }
  }

  // Once every planned piece is placed: tells of the rows that begin in
  // one piece and are complete by the end of a later one, each once.
  void tell_rows_across_pieces() {
    if (!room_.rows_placed) return;
    for (std::size_t i = 0; i < planned_pieces(); ++i) {
      if (first_value_[i] % columns_ == 0) continue;
      const std::size_t row = first_value_[i] / columns_;
      if ((row + 1) * columns_ > first_value_.back()) continue;  // not complete yet
      if (row < rows_across_told_) continue;
      room_.rows_placed(row, row + 1);
      rows_across_told_ = row + 1;
    }
  }

  // Complete rows planned; a partial row is never counted.
  std::int64_t rows() const { return static_cast<std::int64_t>(placed_ / columns_); }

 private:
  void grow_to(std::size_t rows) {
    if (rows <= rows_asked_) return;
    base_ = room_.grow_to(rows);
    rows_asked_ = rows;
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

  // Copies `values` to the table from position `first` on.
  void scatter(std::span<const double> values, std::size_t first) const {
    if (values.empty()) return;
    double* row = base_ + first / columns_ * room_.stride;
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
// either of which may be missing, on the threads at once.
void place_and_parse(RowPlacer& rows, const Block* to_place, Block* to_parse, int threads) {
  const std::size_t placing = to_place ? rows.planned_pieces() : 0;
  const std::size_t parsing = to_parse ? to_parse->piece_count() : 0;
  const std::size_t jobs = placing + parsing;
  parallel_chunks(jobs, jobs, threads, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) {
      const auto [placement, piece] = job_of(i, placing, parsing);
      if (placement) {
        rows.place_piece(*to_place, piece);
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
  // thread, one after the other.
  Block blocks[3];
  reading.load(nullptr, blocks[0]);
  for (std::size_t k = 0;; ++k) {
    const Block* to_place = k > 0 ? &blocks[(k - 1) % 3] : nullptr;
    Block* to_parse = to_place == nullptr || !to_place->last ? &blocks[k % 3] : nullptr;
    Block* to_read = to_parse != nullptr && !to_parse->last ? &blocks[(k + 1) % 3] : nullptr;
    if (to_place) {
      if (auto end = rows.plan(reading, *to_place)) {
        place_and_parse(rows, to_place, nullptr, reading.threads());
        return *end;
      }
    }
    // Small blocks are not worth starting threads for.
    const bool small = text_bytes(to_place) + text_bytes(to_parse) < table_blocks::min_piece_bytes;
    const int step_threads = small ? 1 : reading.threads();
    run_beside(
        !small && reading.threaded(),
        [&] { place_and_parse(rows, to_place, to_parse, step_threads); },
        [&] {
          // The text before the block being parsed was parsed a step ago:
          // given back here, beside the work, not between the steps.
          if (to_parse) reading.done_before(to_parse->begin());
          if (to_read) reading.load(to_parse, *to_read);
        });
    if (to_parse == nullptr) return reading.end_of_file(rows.rows());
  }
}

}  // namespace vof
