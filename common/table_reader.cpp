#include "common/table_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/mapped_text.h"
#include "common/number_scanner.h"
#include "common/threads.h"

namespace vof {
namespace {

constexpr std::size_t excerpt_bytes = 40;

// Below this much text a piece is not worth a thread of its own.
constexpr std::size_t min_piece_bytes = std::size_t{64} << 10;

// Pieces per thread, so that a slow piece does not hold up the block.
constexpr std::size_t pieces_per_thread = 4;

void check_columns(int columns) {
  if (columns < 1) throw std::invalid_argument("a table needs at least one column");
}

const char* skip_space(const char* p, const char* end) {
  while (p != end && is_scan_space(*p)) ++p;
  return p;
}

// The text that did not convert: from its first byte up to white space,
// at most excerpt_bytes of it.
std::string excerpt_at(const char* text, const char* end) {
  const char* stop = text;
  while (stop != end && static_cast<std::size_t>(stop - text) < excerpt_bytes &&
         !is_scan_space(*stop)) {
    ++stop;
  }
  return std::string(text, stop);
}

TableEnd ended_on_text(std::int64_t rows, std::int64_t line, const char* text, const char* end) {
  return {rows, true, line, excerpt_at(text, end)};
}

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

// What one piece of a block gave: its values in order, and where it
// stopped when it met text that does not convert. Each on cache lines of
// its own, as pieces are filled by different threads side by side.
struct alignas(64) ParsedPiece {
  // Room for one value per byte of text, left uninitialised: only the
  // first `count` are written, and only the pages they touch are used.
  std::unique_ptr<double[]> storage;
  std::size_t capacity = 0;
  std::size_t count = 0;
  const char* failure = nullptr;  // first byte of that text, or none
  std::int64_t line_breaks = 0;   // before `failure`, or in the whole piece (when counted)

  std::span<const double> values() const { return {storage.get(), count}; }

  double* room_for(std::size_t values) {
    if (capacity < values) {
      storage = std::make_unique_for_overwrite<double[]>(values);
      capacity = values;
    }
    return storage.get();
  }

  void clear() {
    count = 0;
    failure = nullptr;
    line_breaks = 0;
  }
};

// Line breaks in [begin, end), found with memchr: lines are tens of bytes
// long, and memchr scans many bytes per step where a count looks at each.
std::int64_t count_line_breaks(const char* begin, const char* end) {
  std::int64_t breaks = 0;
  for (const char* p = begin; p != end; ++breaks, ++p) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
  }
  return breaks;
}

// Parses [begin, end), which ends in white space or at the end of the
// file, so no token in it depends on the text after it; the block holds
// scan_padding bytes after its text. Line breaks are counted only where
// the text will be gone when a failure needs its line.
void parse_piece(const char* begin, const char* end, ParsedPiece& piece, bool count_lines) {
  const ScanRun run =
      scan_numbers(begin, end, piece.room_for(static_cast<std::size_t>(end - begin)));
  piece.count = run.count;
  piece.failure = run.status == ScanStatus::not_a_number ? run.next : nullptr;
  piece.line_breaks =
      count_lines ? count_line_breaks(begin, piece.failure ? piece.failure : end) : 0;
}

// Just past the last white space in [begin, end), or begin when there is none.
const char* after_last_space(const char* begin, const char* end) {
  for (const char* p = end; p != begin; --p) {
    if (is_scan_space(p[-1])) return p;
  }
  return begin;
}

// Piece boundaries for [begin, end): each just past white space, so tokens
// never straddle two pieces.
std::vector<const char*> piece_bounds(const char* begin, const char* end, int threads) {
  const std::size_t size = static_cast<std::size_t>(end - begin);
  std::size_t pieces = threads > 1 ? static_cast<std::size_t>(threads) * pieces_per_thread : 1;
  pieces = std::max<std::size_t>(1, std::min(pieces, size / min_piece_bytes));
  std::vector<const char*> bounds{begin};
  for (std::size_t i = 1; i < pieces; ++i) {
    const char* q = std::max(bounds.back(), begin + i * size / pieces);
    while (q != end && !is_scan_space(*q)) ++q;
    if (q != end) ++q;
    if (q != bounds.back() && q != end) bounds.push_back(q);
  }
  bounds.push_back(end);
  return bounds;
}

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

// Room for `wanted` bytes of text and the scanner's padding after them.
void reserve_text(Block& block, std::size_t wanted) {
  if (block.storage.size() < wanted + scan_padding) block.storage.resize(wanted + scan_padding);
  block.text = block.storage.data();
}

// Reads as much as `wanted` bytes after the first `size` into the block;
// false once the file has ended.
bool fill(InputFile& file, Block& block, std::size_t wanted) {
  reserve_text(block, wanted);
  while (block.size < wanted) {
    const std::size_t n =
        file.read_some(std::span<char>(block.storage.data() + block.size, wanted - block.size));
    if (n == 0) return false;
    block.size += n;
  }
  return true;
}

// Where the blocks' text comes from: the mapped file when it can be
// mapped, else reads into each block's storage.
class TextSource {
 public:
  explicit TextSource(InputFile& file)
      : file_(file), mapped_(MappedText::map(file, scan_padding)) {}

  // Gives `block` the carry of `previous` (if any) and `wanted` bytes of
  // text after it where the file has them; false once the file has ended.
  bool load(const Block* previous, Block& block, std::size_t wanted) {
    block.count_lines = !mapped_;
    if (!mapped_) {
      const std::size_t carried =
          previous ? static_cast<std::size_t>(previous->end() - previous->carry) : 0;
      reserve_text(block, wanted);
      if (carried > 0) std::memcpy(block.storage.data(), previous->carry, carried);
      block.size = carried;
      return fill(file_, block, wanted);
    }
    block.text = previous ? previous->carry : mapped_->begin();
    const auto left = static_cast<std::size_t>(mapped_->end() - block.text);
    block.size = std::min(wanted, left);
    return block.size < left;
  }

  // The text before `p` is not looked at again (but for line_of).
  void done_before(const char* p) {
    if (mapped_) mapped_->release_before(p);
  }

  // The 1-based line of `text`, after `line_breaks` counted by the pieces
  // before it. A mapped file's lines are counted only now, when a reading
  // ends on text: counting them as they pass costs a tenth of a parse.
  std::int64_t line_of(const char* text, std::int64_t line_breaks) {
    if (!mapped_) return line_breaks + 1;
    return mapped_->count_before(text, '\n') + 1;
  }

 private:
  InputFile& file_;
  std::optional<MappedText> mapped_;
};

// The reads after the last white space that the text there already
// decides (each stops before the block's end). A failure counts only with
// its whole excerpt at hand; the first undecided read starts the carry.
void read_decided_tail(const char* cut, Block& block) {
  ParsedPiece& tail = block.pieces[block.piece_count()];
  tail.clear();  // there is no white space after the cut, nor a line break
  const char* end = block.end();
  double* values = tail.room_for(static_cast<std::size_t>(end - cut));
  const char* p = cut;
  for (;;) {
    const ScanResult r = scan_number(p, end);
    if (r.next == end) break;
    if (r.status != ScanStatus::converted) {
      if (static_cast<std::size_t>(end - p) < excerpt_bytes) break;
      tail.failure = p;
      block.last = true;
      break;
    }
    values[tail.count++] = r.value;
    p = r.next;
  }
  block.carry = p;
}

// Fills `block` with the carry of `previous` (if any) and fresh text, and
// decides how it is split.
void load_block(TextSource& source, const Block* previous, Block& block, std::size_t block_bytes,
                int threads) {
  const std::size_t carried =
      previous ? static_cast<std::size_t>(previous->end() - previous->carry) : 0;
  // A token longer than a block: make room for the rest of it.
  const std::size_t wanted = std::max(block_bytes, 2 * carried);
  const bool more = source.load(previous, block, wanted);
  // Up to the last white space every read is final; at the end of the
  // file, everything is.
  const char* cut = more ? after_last_space(block.begin(), block.end()) : block.end();
  block.bounds = piece_bounds(block.begin(), cut, threads);
  block.last = !more;
  if (block.pieces.size() < block.piece_count() + 1) block.pieces.resize(block.piece_count() + 1);
  if (more) {
    read_decided_tail(cut, block);
  } else {
    block.pieces[block.piece_count()].clear();
    block.carry = block.end();
  }
}

void parse_block(Block& block, int threads) {
  const std::size_t count = block.piece_count();
  parallel_chunks(count, count, threads, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) {
      parse_piece(block.bounds[i], block.bounds[i + 1], block.pieces[i], block.count_lines);
    }
  });
}

// Hands the block's rows on in order; the end of the reading when the
// block holds text that does not convert.
std::optional<TableEnd> deliver_block(TextSource& source, const Block& block, RowAssembler& rows,
                                      std::int64_t& line_breaks) {
  for (std::size_t i = 0; i <= block.piece_count(); ++i) {
    const ParsedPiece& piece = block.pieces[i];
    rows.add(piece.values());
    line_breaks += piece.line_breaks;
    if (piece.failure)
      return ended_on_text(rows.rows(), source.line_of(piece.failure, line_breaks), piece.failure,
                           block.end());
  }
  return std::nullopt;
}

// Puts the values of each parsed block straight into the caller's rows: the
// pieces' counts give each piece its first row and column, so the pieces
// are copied side by side; a row may begin in one piece (or block) and end
// in another.
class RowPlacer {
 public:
  RowPlacer(int columns, const RowRoom& room)
      : columns_(static_cast<std::size_t>(columns)), room_(room) {}

  // Decides where the block's values go, up to the first text that does
  // not convert (the values after it are never read), and makes room for
  // them; the end of the reading when the block holds such text.
  std::optional<TableEnd> plan(TextSource& source, const Block& block, std::int64_t& line_breaks) {
    first_value_.clear();
    std::size_t total = placed_;
    const char* failure = nullptr;
    for (std::size_t i = 0; i <= block.piece_count() && failure == nullptr; ++i) {
      const ParsedPiece& piece = block.pieces[i];
      first_value_.push_back(total);
      total += piece.count;
      line_breaks += piece.line_breaks;
      failure = piece.failure;
    }
    first_value_.push_back(total);
    grow_to((total + columns_ - 1) / columns_);
    placed_ = total;
    if (failure) {
      return ended_on_text(rows(), source.line_of(failure, line_breaks), failure, block.end());
    }
    return std::nullopt;
  }

  // Pieces of the planned block whose values are placed.
  std::size_t planned_pieces() const { return first_value_.size() - 1; }

  // Copies the values of piece `i` of the planned block to their rows.
  void place_piece(const Block& block, std::size_t i) const {
    scatter(block.pieces[i].values(), first_value_[i]);
  }

  // Complete rows planned; a partial row is never counted.
  std::int64_t rows() const { return static_cast<std::int64_t>(placed_ / columns_); }

 private:
  void grow_to(std::size_t rows) {
    if (rows <= rows_asked_) return;
    base_ = room_.grow_to(rows);
    rows_asked_ = rows;
  }

  // The row's padding after its values.
  void finish_row(double* row) const { std::fill(row + columns_, row + room_.stride, 0.0); }

  // The whole rows of `values` from `i` on, to the table from `row` on;
  // `i` and `row` are left after them. Rows of up to a dozen values are
  // copied as blocks of a size fixed at compile time: a copy whose length
  // is known only at run time was a library call per row.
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
void place_and_parse(const RowPlacer& rows, const Block* to_place, Block* to_parse, int threads) {
  const std::size_t placing = to_place ? rows.planned_pieces() : 0;
  const std::size_t parsing = to_parse ? to_parse->piece_count() : 0;
  const std::size_t jobs = placing + parsing;
  parallel_chunks(jobs, jobs, threads, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) {
      const auto [placement, piece] = job_of(i, placing, parsing);
      if (placement) {
        rows.place_piece(*to_place, piece);
      } else {
        parse_piece(to_parse->bounds[piece], to_parse->bounds[piece + 1], to_parse->pieces[piece],
                    to_parse->count_lines);
      }
    }
  });
}

std::string read_whole(InputFile& file) {
  std::string text;
  std::vector<char> block(std::size_t{1} << 20);
  for (;;) {
    const std::size_t n = file.read_some(block);
    if (n == 0) return text;
    text.append(block.data(), n);
  }
}

// Shows bytes that a terminal would not print as \xNN, so that binary junk
// in the input cannot garble the message.
std::string printable(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string describe_text_end(const std::string& path, const TableEnd& end) {
  return path + ": reading stopped at row " + std::to_string(end.rows + 1) + " (line " +
         std::to_string(end.line) + "): \"" + printable(end.excerpt) + "\" is not a number";
}

TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink) {
  return read_numeric_table(file, columns, threads, sink, table_block_bytes(threads));
}

TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink,
                            std::size_t block_bytes) {
  check_columns(columns);
  block_bytes = std::max<std::size_t>(block_bytes, 1);
  threads = std::max(threads, 1);
  RowAssembler rows(columns, sink);
  std::int64_t line_breaks = 0;  // in all the text delivered so far
  // Two blocks in turn: while one is parsed, the rows of the other are
  // delivered and then the next text is read into it. With one thread
  // every step runs in the calling thread, one after the other.
  TextSource source(file);
  Block blocks[2];
  // (Where no thread can be had, the library defers the parse to get().)
  const std::launch policy =
      threads > 1 ? std::launch::async | std::launch::deferred : std::launch::deferred;
  load_block(source, nullptr, blocks[0], block_bytes, threads);
  for (std::size_t k = 0;; ++k) {
    Block& current = blocks[k % 2];
    Block& other = blocks[(k + 1) % 2];
    std::future<void> parsing = std::async(policy, [&] { parse_block(current, threads); });
    // A parse still running when an exception leaves this scope is waited
    // for by the future's destructor, before the blocks go.
    if (k > 0) {
      if (auto end = deliver_block(source, other, rows, line_breaks)) return *end;
      source.done_before(current.begin());
    }
    if (current.last) {
      parsing.get();
      if (auto end = deliver_block(source, current, rows, line_breaks)) return *end;
      return {rows.rows(), false, 0, {}};
    }
    load_block(source, &current, other, block_bytes, threads);
    parsing.get();
  }
}

TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowRoom& room) {
  return read_numeric_table_into(file, columns, threads, room, table_block_bytes(threads));
}

TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowRoom& room,
                                 std::size_t block_bytes) {
  check_columns(columns);
  if (room.stride < static_cast<std::size_t>(columns)) {
    throw std::invalid_argument("a row's room is narrower than its columns");
  }
  block_bytes = std::max<std::size_t>(block_bytes, 1);
  threads = std::max(threads, 1);
  RowPlacer rows(columns, room);
  std::int64_t line_breaks = 0;  // in all the text planned so far
  // Three blocks in turn: while the calling thread reads the next text into
  // one, the threads place the rows of the one parsed before and parse the
  // one read before. With one thread every step runs in the calling
  // thread, one after the other.
  TextSource source(file);
  Block blocks[3];
  const std::launch policy =
      threads > 1 ? std::launch::async | std::launch::deferred : std::launch::deferred;
  load_block(source, nullptr, blocks[0], block_bytes, threads);
  for (std::size_t k = 0;; ++k) {
    const Block* to_place = k > 0 ? &blocks[(k - 1) % 3] : nullptr;
    Block* to_parse = to_place == nullptr || !to_place->last ? &blocks[k % 3] : nullptr;
    Block* to_read = to_parse != nullptr && !to_parse->last ? &blocks[(k + 1) % 3] : nullptr;
    if (to_place) {
      if (auto end = rows.plan(source, *to_place, line_breaks)) {
        place_and_parse(rows, to_place, nullptr, threads);
        return *end;
      }
    }
    // Small blocks are not worth starting threads for.
    const bool small = text_bytes(to_place) + text_bytes(to_parse) < min_piece_bytes;
    const int step_threads = small ? 1 : threads;
    // A task still running when an exception leaves this scope is waited
    // for by the future's destructor, before the blocks go.
    std::future<void> work = std::async(small ? std::launch::deferred : policy, [&] {
      place_and_parse(rows, to_place, to_parse, step_threads);
    });
    if (to_read) load_block(source, to_parse, *to_read, block_bytes, threads);
    work.get();
    if (to_parse == nullptr) return {rows.rows(), false, 0, {}};
    source.done_before(to_parse->begin());
  }
}

TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink) {
  check_columns(columns);
  const std::string text = read_whole(file);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::vector<double> row(static_cast<std::size_t>(columns));
  std::int64_t rows = 0;
  const char* p = begin;
  for (;;) {
    for (double& value : row) {
      const ScanResult r = scan_number(p, end);
      if (r.status == ScanStatus::end_of_input) return {rows, false, 0, {}};
      if (r.status == ScanStatus::not_a_number) {
        const char* at = skip_space(p, end);
        return ended_on_text(rows, std::count(begin, at, '\n') + 1, at, end);
      }
      value = r.value;
      p = r.next;
    }
    ++rows;
    sink(row);
  }
}

}  // namespace vof
