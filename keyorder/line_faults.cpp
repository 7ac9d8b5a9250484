/*
 * Walks the records and the ascending list of bad keys side by side, drops blank lines by moving
 * later records down, and stops at the first faulty line.
 */
#include "keyorder/line_faults.h"

#include "keyorder/line_text.h"

namespace vof::keyorder {

std::optional<LineFault> filter_bad_keys(std::string_view text, std::span<const BadKey> bad,
                                         std::vector<KeyedLine>& records) {
  if (bad.empty()) return std::nullopt;
  std::size_t next_bad = 0;
  std::size_t kept = 0;
  for (std::uint64_t i = 0; i < records.size(); ++i) {
    const KeyedLine record = records[i];
    if (next_bad < bad.size() && bad[next_bad].line == i) {
      const BadKey& key = bad[next_bad++];
      const std::string_view data =
          without_newline(text.substr(record.line_offset, record.line_length));
      if (is_blank_line(data)) continue;
      if (key.text.empty()) return LineFault{i, LineFault::Kind::missing_field, excerpt(data)};
      return LineFault{i, LineFault::Kind::not_a_number, key.text};
    }
    // kept never passes i, so no unread record is overwritten: when record 1 of 0, 1 and 2 is
    // blank, record 2 moves to place 1.
    records[kept++] = record;
  }
  records.resize(kept);
  return std::nullopt;
}

}  // namespace vof::keyorder
