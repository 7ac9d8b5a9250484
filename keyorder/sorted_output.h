#pragma once

// Writing the line of every record, in table order (the sorted order once
// the records are sorted).

#include "common/output_file.h"
#include "keyorder/keyed_lines.h"

namespace vof::keyorder {

// Fast form: chunks of lines gathered on up to `threads` threads and written
// in order. Throws ToolError.
void write_sorted_lines(OutputFile& out, const KeyedLines& lines, int threads);

// Plain form: one write per record (`threads` is not used).
void write_sorted_lines_plain(OutputFile& out, const KeyedLines& lines, int threads);

}  // namespace vof::keyorder
