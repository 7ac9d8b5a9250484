#include "bandprofile/piece_reading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "bandprofile/ensemble_bins.h"
#include "common/block_loop.h"
#include "common/white_space.h"

namespace vof::bandprofile {

namespace {

constexpr std::size_t row_values = ensemble_columns;

// Gathers values into rows as the stream reader does, and also takes runs
// of values that were not read: the rows they touch reach no fold.
class RowGatherer {
 public:
  explicit RowGatherer(const RowFold& fold) : fold_(fold) { partial_.reserve(row_values); }

  // The rows completed by the values of piece `piece`, whose distances
  // lie in the piece and whose bins are `bins` (or not found yet): whether
  // one of them was placed, and the first piece that holds a value of such
  // a row.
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
      if (!partial_unread_ && fold_(partial_, first_bins(bins, 0, 1))) {
        placed = {true, partial_first_piece_};
      }
      ++next_bin;
      partial_.clear();
      partial_unread_ = false;
    }
    const std::size_t whole = (values.size() - used) / row_values;
    if (whole > 0) {
      if (fold_(values.subspan(used, whole * row_values), first_bins(bins, next_bin, whole))) {
        placed.any = true;
      }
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
    partial_.assign(static_cast<std::size_t>(total % row_values), 0.0);
    partial_unread_ = !partial_.empty();
  }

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

  const RowFold& fold_;
  std::vector<double> partial_;
  bool partial_unread_ = false;  // the partial row holds values not read
  std::size_t partial_first_piece_ = 0;
};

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

// The column of a piece's first value if every row of the block's text
// before it (`before`), on the piece's line, is one line: the tokens on
// that line before the piece, or -1 when the line starts before the block
// or is long. Where a token holds several values, or rows run over lines,
// the guess is wrong, and the reader sees it and finds the bins itself.
int guess_column(std::string_view before) {
  constexpr std::size_t longest_line = 1024;
  const char* const begin = before.data();
  const char* const start = begin + before.size();
  const char* p = start;
  for (std::size_t n = 0;; ++n, --p) {
    if (p == begin || n == longest_line) return -1;
    if (p[-1] == '\n') break;
  }
  int tokens = 0;
  for (; p != start; ++p) tokens += !is_white_space(*p) && (p + 1 == start || is_white_space(p[1]));
  return tokens % static_cast<int>(row_values);
}

// What a parse found in a piece beside its values.
struct PieceFindings {
  // The bins of the rows whose distance lies in the piece, in order, and
  // the column of its first value they were found for (-1: none were).
  std::vector<std::int8_t> bins;
  int bins_column = -1;
  std::uint64_t checksum = 0;  // text_checksum of its bytes (0 for a piece left out)
};

// What both readings do with a piece on the thread that parsed it, while
// its values are still in the core's caches: its checksum, and the bins of
// its rows for the column of its first value that the notes tell or the
// text suggests. The rows then go to the fold in order (take).
class PieceReading : public PieceSink {
 public:
  PieceReading(const BinLocator& locator, const RowFold& fold, std::span<const int> noted_columns)
      : rows_(fold), locator_(locator), noted_columns_(noted_columns) {}

  void loaded(std::size_t block, std::size_t pieces) override {
    std::vector<PieceFindings>& findings = findings_[block % findings_.size()];
    findings.resize(pieces);
    for (PieceFindings& f : findings) {
      f.bins_column = -1;
      f.checksum = 0;
    }
  }

  void parsed(const TextPiece& piece) override {
    PieceFindings& f = findings_[piece.block % findings_.size()][piece.position];
    f.checksum = text_checksum(piece.text);
    const int column = piece.index < noted_columns_.size() ? noted_columns_[piece.index]
                                                           : guess_column(piece.before);
    if (column >= 0) {
      find_bins(piece.values, column, locator_, f.bins);
      f.bins_column = column;
    }
  }

 protected:
  const PieceFindings& findings_of(const TextPiece& piece) const {
    return findings_[piece.block % findings_.size()][piece.position];
  }

  // The bins found for the piece, if they were found for the column its
  // first value has; else none.
  std::span<const std::int8_t> found_bins(const TextPiece& piece) const {
    const PieceFindings& f = findings_of(piece);
    if (f.bins_column != rows_.column()) return {};
    return f.bins;
  }

  RowGatherer rows_;

 private:
  const BinLocator& locator_;
  std::span<const int> noted_columns_;
  // Per block in flight (the loop holds at most three), per piece.
  std::array<std::vector<PieceFindings>, 3> findings_;
};

// The first reading: every piece's rows to the fold, and a note per piece.
class NotingReading final : public PieceReading {
 public:
  NotingReading(const BinLocator& locator, const RowFold& fold, std::vector<PieceNote>& notes)
      : PieceReading(locator, fold, {}), notes_(notes) {
    notes_.clear();
  }

  void take(const TextPiece& piece) override {
    const std::size_t index = piece.index;
    notes_.resize(index + 1);
    notes_[index] = {piece.offset, piece.count, findings_of(piece).checksum, piece.stops};
    const RowGatherer::Placed placed = rows_.add(piece.values, found_bins(piece), index);
    if (placed.any) {
      for (std::size_t n = placed.first_piece; n <= index; ++n) notes_[n].needed = true;
    }
  }

 private:
  std::vector<PieceNote>& notes_;
};

// The second reading: the pieces not needed are left out, their values
// counted from the notes; every piece must be the one noted.
class NeededReading final : public PieceReading {
 public:
  NeededReading(const BinLocator& locator, const RowFold& fold, const std::vector<PieceNote>& notes,
                std::span<const int> columns, const std::string& path)
      : PieceReading(locator, fold, columns), notes_(notes), path_(path) {}

  // A piece without a note lies after the first reading's end; it is
  // parsed (the reading ends before it when the text is the same).
  std::size_t known_count(const TextPiece& piece) override {
    if (piece.index >= notes_.size()) return not_known;
    const PieceNote& note = notes_[piece.index];
    if (note.offset != piece.offset) throw changed_between_readings(path_);
    return note.needed ? not_known : static_cast<std::size_t>(note.values);
  }

  void take(const TextPiece& piece) override {
    const std::size_t index = piece.index;
    if (index >= notes_.size() || notes_[index].offset != piece.offset) {
      throw changed_between_readings(path_);
    }
    if (piece.left_out) {
      rows_.pass_over(piece.count);
      return;
    }
    if (piece.count != notes_[index].values ||
        findings_of(piece).checksum != notes_[index].checksum) {
      throw changed_between_readings(path_);
    }
    rows_.add(piece.values, found_bins(piece), index);
  }

 private:
  const std::vector<PieceNote>& notes_;
  const std::string& path_;
};

}  // namespace

std::uint64_t text_checksum(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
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
                            const BinLocator& locator, const RowFold& fold,
                            std::vector<PieceNote>& notes) {
  NotingReading reading(locator, fold, notes);
  return read_blocks(file, ensemble_columns, threads, block_bytes, reading);
}

TableEnd read_needed_pieces(InputFile& file, int threads, std::size_t block_bytes,
                            const BinLocator& locator, const RowFold& fold,
                            const std::vector<PieceNote>& notes) {
  // The column of each noted piece's first value.
  std::vector<int> columns(notes.size());
  std::uint64_t before = 0;
  for (std::size_t n = 0; n < notes.size(); ++n) {
    columns[n] = static_cast<int>(before % row_values);
    before += notes[n].values;
  }
  NeededReading reading(locator, fold, notes, columns, file.path());
  return read_blocks(file, ensemble_columns, threads, block_bytes, reading);
}

}  // namespace vof::bandprofile
