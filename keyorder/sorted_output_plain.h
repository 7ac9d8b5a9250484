#pragma once

// The plain form of writing the sorted lines (sorted_output.h): one write
// per record.

#include "common/output_file.h"
#include "keyorder/line_pairing.h"

namespace vof::keyorder {

// The line of every record, in table order (`threads` is not used).
void write_sorted_lines_plain(OutputFile& out, const KeyedLines& lines, int threads);

}  // namespace vof::keyorder
