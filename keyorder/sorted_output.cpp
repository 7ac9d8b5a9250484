#include "keyorder/sorted_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/chunked_writer.h"
#include "common/threads.h"
#include "common/tool_error.h"

namespace vof::keyorder {

namespace {

// Text per chunk handed to a gathering thread: large enough that the output
// file writes each chunk straight from it instead of copying it into its own
// buffer first (a second pass over every byte, on the one writing thread),
// small enough that the chunks in flight stay small beside the table.
constexpr std::uint64_t chunk_bytes = std::uint64_t{1} << 20;

// How far ahead the gather asks for a line: the lines lie at random places
// in a text far larger than the caches.
constexpr std::size_t line_lead = 8;

std::string_view line_of(const KeyedLines& lines, const KeyedLine& record) {
  return std::string_view(lines.text).substr(record.line_offset, record.line_length);
}

void append_lines(const KeyedLines& lines, std::size_t begin, std::size_t end, std::string& text) {
  const KeyedLine* records = lines.records.data();
  for (std::size_t i = begin; i < end; ++i) {
    if (i + line_lead < end)
      __builtin_prefetch(lines.text.data() + records[i + line_lead].line_offset);
    text.append(line_of(lines, records[i]));
  }
}

// Records per share of the writing in place: the shares are many, so that a
// thread slowed by another program's work does not hold up the rest.
constexpr std::size_t shares_per_thread = 8;

// The lines of [begin, end) copied one after another from `to` on.
void copy_lines(const KeyedLines& lines, std::size_t begin, std::size_t end, char* to) {
  const KeyedLine* records = lines.records.data();
  for (std::size_t i = begin; i < end; ++i) {
    if (i + line_lead < end)
      __builtin_prefetch(lines.text.data() + records[i + line_lead].line_offset);
    std::memcpy(to, lines.text.data() + records[i].line_offset, records[i].line_length);
    to += records[i].line_length;
  }
}

// Every line at its place in `mapped`: the bytes before each share, from the
// lengths of the lines, then each share copied on its own; returns the bytes.
std::uint64_t copy_into_mapped(std::span<char> mapped, const KeyedLines& lines, int threads) {
  const std::size_t count = lines.records.size();
  const std::size_t shares = std::max<std::size_t>(
      1, std::min(static_cast<std::size_t>(threads) * shares_per_thread, count / 4096));
  std::vector<std::uint64_t> before(shares + 1, 0);
  parallel_chunks(count, shares, threads, [&](std::size_t b, std::size_t e, std::size_t share) {
    std::uint64_t bytes = 0;
    for (std::size_t i = b; i < e; ++i) bytes += lines.records[i].line_length;
    before[share + 1] = bytes;
  });
  for (std::size_t share = 0; share < shares; ++share) before[share + 1] += before[share];
  if (before[shares] > mapped.size())
    throw ToolError("internal error: the output outgrew its mapped buffer");
  parallel_chunks(count, shares, threads, [&](std::size_t b, std::size_t e, std::size_t share) {
    copy_lines(lines, b, e, mapped.data() + before[share]);
  });
  return before[shares];
}

}  // namespace

void write_sorted_lines(OutputFile& out, const KeyedLines& lines, int threads,
                        std::span<char> mapped) {
  if (!mapped.empty()) {
    out.use_mapped(copy_into_mapped(mapped, lines, threads));
    return;
  }
  std::uint64_t bytes = 0;
  for (const KeyedLine& record : lines.records) bytes += record.line_length;
  out.expect_size(bytes);
  const std::uint64_t count = lines.records.size();
  const std::uint64_t lines_per_chunk =
      bytes == 0 ? 1 : std::max<std::uint64_t>(1, chunk_bytes * count / bytes);
  write_rows_in_chunks(
      out, lines.records.size(), threads,
      [&](std::size_t begin, std::size_t end, std::string& text) {
        append_lines(lines, begin, end, text);
      },
      static_cast<std::size_t>(lines_per_chunk));
}

}  // namespace vof::keyorder
