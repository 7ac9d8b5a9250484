#pragma once

// Writing the line of every record, in table order (the sorted order once
// the records are sorted).

#include <span>

#include "common/output_file.h"
#include "keyorder/line_pairing.h"
#include "keyorder/sorted_output_plain.h"

namespace vof::keyorder {

// Fast form: when `mapped` (the output's mapped buffer, see
// OutputFile::map_room) holds every line, each thread copies its share of
// the lines straight to their place in it; otherwise chunks of lines are
// gathered on up to `threads` threads and written in order. Throws
// ToolError.
void write_sorted_lines(OutputFile& out, const KeyedLines& lines, int threads,
                        std::span<char> mapped = {});

}  // namespace vof::keyorder
