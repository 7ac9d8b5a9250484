#include "keyorder/sorted_output.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "common/chunked_writer.h"
#include "common/parallel_record_sort.h"
#include "common/quick_sort.h"

namespace vof::keyorder {

namespace {

// Lines per chunk handed to a formatting thread: a few hundred kilobytes of
// text, so the chunks in flight stay small beside the table.
constexpr std::size_t lines_per_chunk = 4096;

std::string_view line_of(const KeyedLines& lines, const KeyedLine& record) {
  return std::string_view(lines.text).substr(record.line_offset, record.line_length);
}

// How far ahead the gather asks for a line: the lines lie at random places
// in a text far larger than the caches.
constexpr std::size_t line_lead = 8;

void append_lines(const KeyedLines& lines, std::size_t begin, std::size_t end, std::string& text) {
  const KeyedLine* records = lines.records.data();
  for (std::size_t i = begin; i < end; ++i) {
    if (i + line_lead < end)
      __builtin_prefetch(lines.text.data() + records[i + line_lead].line_offset);
    text.append(line_of(lines, records[i]));
  }
}

}  // namespace

void sort_records(std::span<KeyedLine> records, int threads) {
  // A lambda, so the key read is inlined into the partition loop.
  record_quick_sort_parallel(
      records.data(), static_cast<std::int64_t>(records.size()),
      [](const KeyedLine& r) { return r.key; }, threads - 1);
}

void write_sorted_lines(OutputFile& out, const KeyedLines& lines, int threads) {
  write_rows_in_chunks(
      out, lines.records.size(), threads,
      [&](std::size_t begin, std::size_t end, std::string& text) {
        append_lines(lines, begin, end, text);
      },
      lines_per_chunk);
}

void sort_records_plain(std::span<KeyedLine> records) {
  quick_sort_struct(records.data(), static_cast<std::int64_t>(records.size()));
}

void write_lines_plain(OutputFile& out, const KeyedLines& lines) {
  for (const KeyedLine& record : lines.records) out.write(line_of(lines, record));
}

}  // namespace vof::keyorder
