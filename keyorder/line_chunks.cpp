#include "keyorder/line_chunks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/huge_pages.h"
#include "common/threads.h"

namespace vof::keyorder {

namespace {

// Chunks per thread: enough that uneven chunks even out.
constexpr std::size_t chunks_per_thread = 4;

// A run of whole lines of a text, and the number of its first line.
struct LineChunk {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t first_line = 0;
  std::uint64_t lines = 0;
};

// Cuts the text into chunks at line starts and numbers their lines.
std::vector<LineChunk> chunk_lines(std::string_view text, int threads) {
  const std::size_t wanted = static_cast<std::size_t>(threads) * chunks_per_thread;
  std::vector<LineChunk> chunks;
  std::size_t begin = 0;
  for (std::size_t c = 1; c <= wanted && begin < text.size(); ++c) {
    std::size_t end = text.size();
    if (c < wanted) {
      const std::size_t from = std::max(begin, c * text.size() / wanted);
      const std::size_t newline = text.find('\n', from);
      end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    chunks.push_back({begin, end, 0, 0});
    begin = end;
  }
  parallel_chunks(
      chunks.size(), chunks.size(), threads, [&](std::size_t b, std::size_t e, std::size_t) {
        for (std::size_t c = b; c < e; ++c) {
          const std::string_view part =
              text.substr(chunks[c].begin, chunks[c].end - chunks[c].begin);
          chunks[c].lines = static_cast<std::uint64_t>(std::count(part.begin(), part.end(), '\n')) +
                            (part.back() != '\n' ? 1 : 0);
        }
      });
  std::uint64_t line = 0;
  for (LineChunk& chunk : chunks) {
    chunk.first_line = line;
    line += chunk.lines;
  }
  return chunks;
}

std::uint64_t line_count(std::span<const LineChunk> chunks) {
  return chunks.empty() ? 0 : chunks.back().first_line + chunks.back().lines;
}

// Calls take(line_number, offset, length) for each line of the chunk,
// newline included.
template <class Take>
void for_each_line(std::string_view text, const LineChunk& chunk, const Take& take) {
  std::size_t at = chunk.begin;
  std::uint64_t line = chunk.first_line;
  while (at < chunk.end) {
    const void* hit = std::memchr(text.data() + at, '\n', chunk.end - at);
    const std::size_t after =
        hit == nullptr ? chunk.end
                       : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
    take(line++, at, after - at);
    at = after;
  }
}

}  // namespace

std::vector<KeyedLine> split_records(std::string_view text, int threads) {
  const std::vector<LineChunk> chunks = chunk_lines(text, threads);
  // Filled once and given back as the run ends: see the line text.
  std::vector<KeyedLine> records;
  records.reserve(line_count(chunks));
  advise_huge_pages(records.data(), records.capacity() * sizeof(KeyedLine));
  records.resize(line_count(chunks));
  parallel_chunks(chunks.size(), chunks.size(), threads,
                  [&](std::size_t b, std::size_t e, std::size_t) {
                    for (std::size_t c = b; c < e; ++c) {
                      for_each_line(text, chunks[c],
                                    [&](std::uint64_t line, std::size_t at, std::size_t length) {
                                      records[line] = {0.0, at, length};
                                    });
                    }
                  });
  return records;
}

}  // namespace vof::keyorder
