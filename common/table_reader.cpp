#include "common/table_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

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
// stopped when it met text that does not convert.
struct ParsedPiece {
  std::vector<double> values;
  const char* failure = nullptr;  // first byte of that text, or none
  std::int64_t line_breaks = 0;   // before `failure`, or in the whole piece
};

// Parses [begin, end), which ends in white space or at the end of the
// file, so no token in it depends on the text after it.
void parse_piece(const char* begin, const char* end, ParsedPiece& piece) {
  piece.values.clear();
  piece.failure = nullptr;
  const char* p = begin;
  for (;;) {
    const ScanResult r = scan_number(p, end);
    if (r.status == ScanStatus::converted) {
      piece.values.push_back(r.value);
      p = r.next;
      continue;
    }
    if (r.status == ScanStatus::not_a_number) piece.failure = skip_space(p, end);
    break;
  }
  piece.line_breaks = std::count(begin, piece.failure ? piece.failure : end, '\n');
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

// Fills buffer[filled, size) from the file; false once the file has ended.
bool fill(InputFile& file, std::vector<char>& buffer, std::size_t& filled) {
  while (filled < buffer.size()) {
    const std::size_t n =
        file.read_some(std::span<char>(buffer.data() + filled, buffer.size() - filled));
    if (n == 0) return false;
    filled += n;
  }
  return true;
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
  return read_numeric_table(file, columns, threads, sink, default_table_block_bytes);
}

TableEnd read_numeric_table(InputFile& file, int columns, int threads, const RowSink& sink,
                            std::size_t block_bytes) {
  check_columns(columns);
  RowAssembler rows(columns, sink);
  std::vector<char> buffer(std::max<std::size_t>(block_bytes, 1));
  std::vector<ParsedPiece> pieces;
  std::size_t carried = 0;       // bytes of an unfinished token at the buffer's start
  std::int64_t line_breaks = 0;  // in all the text parsed so far
  for (;;) {
    // A token longer than the whole buffer: make room for the rest of it.
    if (carried == buffer.size()) buffer.resize(buffer.size() * 2);
    std::size_t filled = carried;
    const bool more = fill(file, buffer, filled);
    const char* begin = buffer.data();
    const char* end = begin + filled;

    // Everything up to the last white space is final; at the end of the
    // file, everything is.
    const char* cut = more ? after_last_space(begin, end) : end;
    const std::vector<const char*> bounds = piece_bounds(begin, cut, threads);
    const std::size_t count = bounds.size() - 1;
    if (pieces.size() < count) pieces.resize(count);
    parallel_chunks(count, count, threads, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t i = first; i < last; ++i) parse_piece(bounds[i], bounds[i + 1], pieces[i]);
    });
    for (std::size_t i = 0; i < count; ++i) {
      rows.add(pieces[i].values);
      line_breaks += pieces[i].line_breaks;
      if (pieces[i].failure) {
        return ended_on_text(rows.rows(), line_breaks + 1, pieces[i].failure, cut);
      }
    }
    if (!more) return {rows.rows(), false, 0, {}};

    // After the last white space: the reads that the text there already
    // decides (those that stop before the buffer's end); the rest is
    // carried. A failure is reported only with its whole excerpt at hand.
    const char* p = cut;
    for (;;) {
      const ScanResult r = scan_number(p, end);
      if (r.next == end) break;
      if (r.status != ScanStatus::converted) {
        if (static_cast<std::size_t>(end - p) < excerpt_bytes) break;
        return ended_on_text(rows.rows(), line_breaks + 1, p, end);
      }
      rows.add(std::span<const double>(&r.value, 1));
      p = r.next;
    }
    carried = static_cast<std::size_t>(end - p);
    std::memmove(buffer.data(), p, carried);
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
