#include "keyorder/sorted_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/chunked_writer.h"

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

}  // namespace

void write_sorted_lines(OutputFile& out, const KeyedLines& lines, int threads) {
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

void write_sorted_lines_plain(OutputFile& out, const KeyedLines& lines, int) {
  for (const KeyedLine& record : lines.records) out.write(line_of(lines, record));
}

}  // namespace vof::keyorder
