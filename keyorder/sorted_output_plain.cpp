/*
 * Each record names a slice of the shared text by offset and length, and the slices go out one
 * write at a time.
 */
#include "keyorder/sorted_output_plain.h"

#include <string_view>

namespace vof::keyorder {

void write_sorted_lines_plain(OutputFile& out, const KeyedLines& lines, int) {
  for (const KeyedLine& record : lines.records) {
    out.write(std::string_view(lines.text).substr(record.line_offset, record.line_length));
  }
}

}  // namespace vof::keyorder
