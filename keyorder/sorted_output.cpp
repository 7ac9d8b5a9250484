#include "keyorder/sorted_output.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "common/chunked_writer.h"
#include "common/quick_sort.h"
#include "common/tool_error.h"

namespace vof::keyorder {

namespace {

// Lines per chunk handed to a formatting thread: a few hundred kilobytes of
// text, so the chunks in flight stay small beside the table.
constexpr std::size_t lines_per_chunk = 4096;

std::string_view line_of(const KeyedLines& lines, const KeyedLine& record) {
  return std::string_view(lines.text).substr(record.line_offset, record.line_length);
}

// How far ahead the gather asks for the record, and then its line: both
// lie at random places in tables far larger than the caches.
constexpr std::size_t record_lead = 16;
constexpr std::size_t line_lead = 8;

void append_lines_in_order(const KeyedLines& lines, std::span<const KeyIndex> order,
                           std::size_t begin, std::size_t end, std::string& text) {
  const KeyedLine* records = lines.records.data();
  for (std::size_t i = begin; i < end; ++i) {
    if (i + record_lead < end) __builtin_prefetch(&records[order[i + record_lead].index]);
    if (i + line_lead < end) {
      __builtin_prefetch(lines.text.data() + records[order[i + line_lead].index].line_offset);
    }
    text.append(line_of(lines, records[order[i].index]));
  }
}

}  // namespace

std::vector<KeyIndex> sort_records(std::span<const KeyedLine> records, int threads) {
  // The pairs name records by 32-bit position.
  if (records.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw ToolError("too many lines to sort: " + std::to_string(records.size()));
  }
  return sort_keys(
      records, [](const KeyedLine& r) { return r.key; }, threads);
}

void write_sorted_lines(OutputFile& out, const KeyedLines& lines, std::span<const KeyIndex> order,
                        int threads) {
  write_rows_in_chunks(
      out, order.size(), threads,
      [&](std::size_t begin, std::size_t end, std::string& text) {
        append_lines_in_order(lines, order, begin, end, text);
      },
      lines_per_chunk);
}

void sort_records_plain(std::vector<KeyedLine>& records) {
  quick_sort_struct(records.data(), static_cast<std::int64_t>(records.size()));
}

void write_lines_plain(OutputFile& out, const KeyedLines& lines) {
  for (const KeyedLine& record : lines.records) out.write(line_of(lines, record));
}

}  // namespace vof::keyorder
