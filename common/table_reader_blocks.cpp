#include "common/table_reader_blocks.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "common/number_scanner.h"
#include "common/white_space.h"

namespace vof::table_blocks {
namespace {

// Pieces per thread, so that a slow piece does not hold up the block.
constexpr std::size_t pieces_per_thread = 4;
// With few threads, pieces of about this much text instead: each block
// ends when its last piece does, so the smaller the pieces, the less the
// other threads wait for it (on two threads, with eight pieces to a 16 MiB
// block, one of them stood idle about a seventh of the reading).
constexpr std::size_t most_piece_bytes = std::size_t{256} << 10;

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

// Just past the last white space in [begin, end), or begin when there is none.
const char* after_last_space(const char* begin, const char* end) {
  for (const char* p = end; p != begin; --p) {
    if (is_white_space(p[-1])) return p;
  }
  return begin;
}

// Piece boundaries for [begin, end): each just past white space, so tokens
// never straddle two pieces.
std::vector<const char*> piece_bounds(const char* begin, const char* end, int threads) {
  const std::size_t size = static_cast<std::size_t>(end - begin);
  std::size_t pieces = threads > 1 ? std::max(static_cast<std::size_t>(threads) * pieces_per_thread,
                                              size / most_piece_bytes)
                                   : 1;
  pieces = std::max<std::size_t>(1, std::min(pieces, size / min_piece_bytes));
  std::vector<const char*> bounds{begin};
  for (std::size_t i = 1; i < pieces; ++i) {
    const char* q = std::max(bounds.back(), begin + i * size / pieces);
    while (q != end && !is_white_space(*q)) ++q;
    if (q != end) ++q;
    if (q != bounds.back() && q != end) bounds.push_back(q);
  }
  bounds.push_back(end);
  return bounds;
}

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

// The reads after the last white space that the text there already
// decides (each stops before the block's end). A failure counts only with
// its whole excerpt at hand; the first undecided read starts the carry.
void read_decided_tail(const char* cut, Block& block) {
  ParsedPiece& tail = block.pieces[block.piece_count()];
  tail.clear();  // there is no white space after the cut, nor a line break
  const char* end = block.end();
  double* values = tail.buffer_for_text(static_cast<std::size_t>(end - cut));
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

}  // namespace

void check_columns(int columns) {
  if (columns < 1) throw std::invalid_argument("a table needs at least one column");
}

// The block holds scan_padding bytes after its text. Line breaks are
// counted only where the text will be gone when a failure needs its line.
void parse_piece(Block& block, std::size_t i) {
  const char* begin = block.bounds[i];
  const char* end = block.bounds[i + 1];
  ParsedPiece& piece = block.pieces[i];
  const ScanRun run =
      scan_numbers(begin, end, piece.buffer_for_text(static_cast<std::size_t>(end - begin)));
  piece.count = run.count;
  piece.failure = run.status == ScanStatus::not_a_number ? run.next : nullptr;
  piece.line_breaks =
      block.count_lines ? count_line_breaks(begin, piece.failure ? piece.failure : end) : 0;
}

TextSource::TextSource(InputFile& file)
    : file_(file), mapped_(MappedText::map(file, scan_padding)) {
  // A regular file read rather than mapped (under an address-space limit)
  // ends at the size it has now, so that one cut short while it is read is
  // the same error as a mapping's lost pages, not an early end that looks
  // like a complete reading.
  if (!mapped_) file.read_as_now();
}

std::span<const char> TextSource::next_text(const Block& previous, std::size_t wanted) const {
  if (!mapped_) return {};
  const auto left = static_cast<std::size_t>(mapped_->end() - previous.carry);
  return {previous.carry, std::min(wanted, left)};
}

bool TextSource::load(const Block* previous, Block& block, std::size_t wanted, bool map_now) {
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
  if (map_now) mapped_->map_ahead(block.text, block.size);
  return block.size < left;
}

void TextSource::done_before(const char* p) {
  if (mapped_) mapped_->release_before(p);
}

// A mapped file's lines are counted only now, when a reading ends on text:
// counting them as they pass costs a tenth of a parse.
std::int64_t TextSource::line_of(const char* text, std::int64_t line_breaks) {
  if (!mapped_) return line_breaks + 1;
  return mapped_->count_before(text, '\n') + 1;
}

BlockReading::BlockReading(InputFile& file, int columns, int threads, std::size_t block_bytes)
    : threads_(std::max(threads, 1)),
      block_bytes_(std::max<std::size_t>(block_bytes, 1)),
      source_((check_columns(columns), file)) {}

// A token longer than a block: make room for the rest of it.
std::size_t BlockReading::wanted_after(const Block* previous) const {
  const std::size_t carried =
      previous ? static_cast<std::size_t>(previous->end() - previous->carry) : 0;
  return std::max(block_bytes_, 2 * carried);
}

void BlockReading::load(const Block* previous, Block& block, bool map_now) {
  const bool more = source_.load(previous, block, wanted_after(previous), map_now);
  // The first line, when the first block holds it whole (every block but
  // the tests' tiny ones holds more than first_line_bytes).
  if (previous == nullptr) {
    const std::string_view text(block.begin(), block.size);
    if (!more || text.size() > first_line_bytes || text.find('\n') != std::string_view::npos) {
      first_line_numbers_ = numbers_on_first_line(text);
    }
  }
  // Up to the last white space every read is final; at the end of the
  // file, everything is.
  const char* cut = more ? after_last_space(block.begin(), block.end()) : block.end();
  block.bounds = piece_bounds(block.begin(), cut, threads_);
  block.last = !more;
  if (block.pieces.size() < block.piece_count() + 1) block.pieces.resize(block.piece_count() + 1);
  if (more) {
    read_decided_tail(cut, block);
  } else {
    block.pieces[block.piece_count()].clear();
    block.carry = block.end();
  }
}

}  // namespace vof::table_blocks

namespace vof {

std::int64_t numbers_on_first_line(std::string_view text) {
  const std::size_t length = std::min(text.size(), text.find('\n'));
  if (length > first_line_bytes) return -1;
  const char* p = text.data();
  const char* const end = p + length;
  std::int64_t count = 0;
  for (;;) {
    const ScanResult r = scan_number(p, end);
    if (r.status == ScanStatus::end_of_input) return count;
    if (r.status == ScanStatus::not_a_number) return -1;
    ++count;
    p = r.next;
  }
}

}  // namespace vof
