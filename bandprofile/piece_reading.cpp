#include "bandprofile/piece_reading.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "bandprofile/ensemble_bins.h"
#include "common/table_reader_blocks.h"
#include "common/threads.h"
#include "common/white_space.h"

namespace vof::bandprofile {

namespace {

using table_blocks::Block;
using table_blocks::BlockReading;
using table_blocks::ParsedPiece;

constexpr std::size_t row_values = ensemble_columns;

// Gathers values into rows as the fast reader's row assembler does, and
// also takes runs of values that were not read: the rows they touch are
// counted and reach no sink.
class RowGatherer {
 public:
  explicit RowGatherer(const PlacingSink& sink) : sink_(sink) { partial_.reserve(row_values); }

  // The rows completed by the values of piece `piece`, whose distances
  // lie in the piece and whose bins are `bins` (or not found yet): whether one of them was
  // placed, and the first piece that holds a value of such a row.
  struct Placed {
    bool any = false;
    std::size_t first_piece = 0;
  };

  Placed add(std::span<const double> values, std::span<const std::int8_t> bins, std::size_t piece) {
    Placed placed{false, piece};
    std::size_t used = 0;
    std::size_t next_bin = 0;
    if (!partial_.empty()) {
      used = std::min(row_values - partial_.size(), values.size());
      partial_.insert(partial_.end(), values.begin(), values.begin() + used);
      if (partial_.size() < row_values) return placed;
      if (!partial_unread_ && sink_(partial_, first_bins(bins, 0, 1))) {
        placed = {true, partial_first_piece_};
      }
      ++next_bin;
      ++rows_;
      partial_.clear();
      partial_unread_ = false;
    }
    const std::size_t whole = (values.size() - used) / row_values;
    if (whole > 0) {
      if (sink_(values.subspan(used, whole * row_values), first_bins(bins, next_bin, whole))) {
        placed.any = true;
      }
      rows_ += static_cast<std::int64_t>(whole);
      used += whole * row_values;
    }
    if (used < values.size()) {
      partial_.assign(values.begin() + used, values.end());
      partial_first_piece_ = piece;
    }
    return placed;
  }

  // `count` values that were not read, each of a row in no bin.
  void pass_over(std::uint64_t count) {
    if (count == 0) return;
    const std::uint64_t total = partial_.size() + count;
    rows_ += static_cast<std::int64_t>(total / row_values);
    partial_.assign(static_cast<std::size_t>(total % row_values), 0.0);
    partial_unread_ = !partial_.empty();
  }

  std::int64_t rows() const { return rows_; }

  // The column of the next value.
  int column() const { return static_cast<int>(partial_.size()); }

 private:
  // Bins [first, first + n) of those found, or none when none were.
  static std::span<const std::int8_t> first_bins(std::span<const std::int8_t> bins,
                                                 std::size_t first, std::size_t n) {
    if (bins.empty()) return bins;
    if (bins.size() < first + n) throw std::logic_error("rows without their bins");
    return bins.subspan(first, n);
  }

  const PlacingSink& sink_;
  std::vector<double> partial_;
  bool partial_unread_ = false;  // the partial row holds values not read
  std::size_t partial_first_piece_ = 0;
  std::int64_t rows_ = 0;
};

// Where a block stands among the pieces of the file.
struct BlockPlace {
  std::uint64_t offset = 0;    // of the block's first byte in the file
  std::size_t first_note = 0;  // the note of its first piece
  std::vector<char> unread;    // per piece: left out of the parse
  // Per piece: the column of its first value when the notes tell it, else
  // -1 (the parse then guesses it from the piece's line).
  std::vector<int> columns;
  // Per piece, the decided tail included: the bins of the rows whose
  // distance lies in it, in order, found as the piece was parsed, and the
  // column of its first value they were found for (-1: none were found).
  std::vector<std::vector<std::int8_t>> bins;
  std::vector<int> bins_column;
  // Per piece, the decided tail included: text_checksum of its bytes (0
  // for a piece left unread).
  std::vector<std::uint64_t> checksums;

  bool is_unread(std::size_t i) const { return i < unread.size() && unread[i]; }
  int column_of(std::size_t i) const { return i < columns.size() ? columns[i] : -1; }

  // Piece i, the decided tail (i == piece_count) included.
  std::uint64_t offset_of(const Block& block, std::size_t i) const {
    return offset + static_cast<std::uint64_t>(block.bounds[i] - block.begin());
  }
};

// The place of the block after `block`, which stands at `place`.
void place_next(const Block& block, const BlockPlace& place, BlockPlace& next) {
  next.offset = place.offset + static_cast<std::uint64_t>(block.carry - block.begin());
  next.first_note = place.first_note + block.piece_count() + 1;
}

// The bins of the rows whose distances lie in `values`, the first of which
// is of column `column`.
void find_bins(std::span<const double> values, int column, const BinLocator& locator,
               std::vector<std::int8_t>& bins) {
  bins.clear();
  const auto first =
      static_cast<std::size_t>((2 * ensemble_columns - 1 - column) % ensemble_columns);
  for (std::size_t j = first; j < values.size(); j += row_values) {
    bins.push_back(static_cast<std::int8_t>(locator.index(values[j])));
  }
}

// The column of piece i's first value if every row of the block's text
// before it, on the piece's line, is one line: the tokens on that line
// before the piece, or -1 when the line starts before the block or is
// long. Where a token holds several values, or rows run over lines, the
// guess is wrong, and the reader sees it and finds the bins itself.
int guess_column(const Block& block, std::size_t i) {
  constexpr std::size_t longest_line = 1024;
  const char* const start = block.bounds[i];
  const char* p = start;
  for (std::size_t n = 0;; ++n, --p) {
    if (p == block.begin() || n == longest_line) return -1;
    if (p[-1] == '\n') break;
  }
  int tokens = 0;
  for (; p != start; ++p) tokens += !is_white_space(*p) && (p + 1 == start || is_white_space(p[1]));
  return tokens % static_cast<int>(row_values);
}

// Parses the block's pieces side by side, each piece's bins found right
// after its parse, while its values are still in the core's caches, for
// the column of its first value that the notes tell or the text suggests.
void parse_block(Block& block, BlockPlace& place, const BinLocator& locator, int threads) {
  const std::size_t count = block.piece_count();
  place.bins.resize(count + 1);
  place.bins_column.assign(count + 1, -1);
  place.checksums.assign(count + 1, 0);
  place.checksums[count] = text_checksum(block.bounds[count], block.carry);
  parallel_chunks(count, count, threads, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) {
      if (place.is_unread(i)) {
        block.pieces[i].clear();
        continue;
      }
      table_blocks::parse_piece(block, i);
      place.checksums[i] = text_checksum(block.bounds[i], block.bounds[i + 1]);
      int column = place.column_of(i);
      if (column < 0) column = guess_column(block, i);
      if (column >= 0) {
        find_bins(block.pieces[i].values(), column, locator, place.bins[i]);
        place.bins_column[i] = column;
      }
    }
  });
}

// The bins found for piece i, if they were found for the column its first
// value has; else none.
std::span<const std::int8_t> found_bins(const BlockPlace& place, std::size_t i,
                                        const RowGatherer& rows) {
  if (i >= place.bins_column.size() || place.bins_column[i] != rows.column()) return {};
  return place.bins[i];
}

// The reading loop of read_numeric_table, two blocks in turn: while one is
// parsed, the other's rows are delivered and the next text is loaded into
// it. `plan(block, place)` runs after each load, before the parse;
// `deliver(piece, i, note)` takes piece i of a block (note: its note's
// index) in order.
template <typename Plan, typename Deliver>
TableEnd read_in_pieces(InputFile& file, int threads, std::size_t block_bytes,
                        const BinLocator& locator, Plan plan, Deliver deliver, RowGatherer& rows) {
  BlockReading reading(file, ensemble_columns, threads, block_bytes);
  Block blocks[2];
  BlockPlace places[2];
  const auto deliver_block = [&](const Block& block,
                                 const BlockPlace& place) -> std::optional<TableEnd> {
    for (std::size_t i = 0; i <= block.piece_count(); ++i) {
      const ParsedPiece& piece = block.pieces[i];
      deliver(block, place, i);
      reading.passed(piece);
      if (piece.failure) return reading.end_at(rows.rows(), piece.failure, block);
    }
    return std::nullopt;
  };
  reading.load(nullptr, blocks[0]);
  plan(blocks[0], places[0]);
  for (std::size_t k = 0;; ++k) {
    Block& current = blocks[k % 2];
    Block& other = blocks[(k + 1) % 2];
    BlockPlace& here = places[k % 2];
    BlockPlace& there = places[(k + 1) % 2];
    std::optional<TableEnd> end;
    run_beside(
        reading.threaded(), [&] { parse_block(current, here, locator, reading.threads()); },
        [&] {
          if (k > 0) {
            end = deliver_block(other, there);
            if (end) return;
            reading.done_before(current.begin());
          }
          if (!current.last) {
            reading.load(&current, other);
            place_next(current, here, there);
            plan(other, there);
          }
        });
    if (end) return *end;
    if (current.last) {
      if (auto last_end = deliver_block(current, here)) return *last_end;
      return reading.end_of_file(rows.rows());
    }
  }
}

}  // namespace

std::uint64_t text_checksum(const char* begin, const char* end) {
  // Four lanes of eight bytes, each step a bijection of the lane (an odd
  // multiplier and a shift folded back), so the lanes do not wait on one
  // another; the length and the last bytes are folded in at the end.
  constexpr std::uint64_t odd = 0x9e3779b97f4a7c15;
  const auto step = [](std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * odd;
    return h ^ (h >> 29);
  };
  std::uint64_t lanes[4] = {1, 2, 3, 4};
  const char* p = begin;
  for (; end - p >= 32; p += 32) {
    for (int j = 0; j < 4; ++j) {
      std::uint64_t word;
      std::memcpy(&word, p + 8 * j, sizeof word);
      lanes[j] = step(lanes[j], word);
    }
  }
  std::uint64_t h = static_cast<std::uint64_t>(end - begin);
  for (; p != end; ++p) h = step(h, static_cast<unsigned char>(*p));
  for (const std::uint64_t lane : lanes) h = step(h, lane);
  return h;
}

ToolError changed_between_readings(const std::string& path) {
  return ToolError(path +
                   ": the file changed while it was read; a large ensemble is read twice and "
                   "must stay as it is until the run ends");
}

TableEnd read_noting_pieces(InputFile& file, int threads, std::size_t block_bytes,
                            const BinLocator& locator, const PlacingSink& sink,
                            std::vector<PieceNote>& notes) {
  notes.clear();
  RowGatherer rows(sink);
  const auto plan = [](const Block&, BlockPlace&) {};
  const auto deliver = [&](const Block& block, const BlockPlace& place, std::size_t i) {
    const ParsedPiece& piece = block.pieces[i];
    const std::size_t index = place.first_note + i;
    notes.resize(index + 1);
    notes[index] = {place.offset_of(block, i), piece.count, place.checksums[i],
                    piece.failure != nullptr};
    const RowGatherer::Placed placed = rows.add(piece.values(), found_bins(place, i, rows), index);
    if (placed.any) {
      for (std::size_t n = placed.first_piece; n <= index; ++n) notes[n].needed = true;
    }
  };
  return read_in_pieces(file, threads, block_bytes, locator, plan, deliver, rows);
}

TableEnd read_needed_pieces(InputFile& file, int threads, std::size_t block_bytes,
                            const BinLocator& locator, const PlacingSink& sink,
                            const std::vector<PieceNote>& notes) {
  RowGatherer rows(sink);
  // The column of each noted piece's first value.
  std::vector<int> columns(notes.size());
  std::uint64_t before = 0;
  for (std::size_t n = 0; n < notes.size(); ++n) {
    columns[n] = static_cast<int>(before % row_values);
    before += notes[n].values;
  }
  // A piece without a note lies after the first reading's end; it is
  // parsed (the reading ends before it when the text is the same).
  const auto plan = [&](const Block& block, BlockPlace& place) {
    place.unread.assign(block.piece_count(), 0);
    place.columns.assign(block.piece_count(), -1);
    // Without the mapping the pieces count their line breaks, which a
    // piece left unread would not.
    if (block.count_lines) return;
    for (std::size_t i = 0; i < block.piece_count(); ++i) {
      const std::size_t index = place.first_note + i;
      if (index >= notes.size()) break;
      if (notes[index].offset != place.offset_of(block, i)) {
        throw changed_between_readings(file.path());
      }
      place.unread[i] = !notes[index].needed;
      place.columns[i] = columns[index];
    }
  };
  const auto deliver = [&](const Block& block, const BlockPlace& place, std::size_t i) {
    const std::size_t index = place.first_note + i;
    if (index >= notes.size() || notes[index].offset != place.offset_of(block, i)) {
      throw changed_between_readings(file.path());
    }
    if (place.is_unread(i)) {
      rows.pass_over(notes[index].values);
      return;
    }
    const ParsedPiece& piece = block.pieces[i];
    if (piece.count != notes[index].values || place.checksums[i] != notes[index].checksum) {
      throw changed_between_readings(file.path());
    }
    rows.add(piece.values(), found_bins(place, i, rows), index);
  };
  return read_in_pieces(file, threads, block_bytes, locator, plan, deliver, rows);
}

}  // namespace vof::bandprofile
