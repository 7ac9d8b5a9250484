#pragma once

// What a program tells the user once its reading of a numeric table is
// over, before anything is written.

#include <string>
#include <string_view>

#include "common/table_reader_end.h"

namespace vof {

// Prints reading_messages(path, end, columns) on standard error, each line
// under `program`'s name. Throws ToolError as reading_messages does, for a
// table that yields no row because it starts with text.
void report_reading_end(std::string_view program, const std::string& path, const TableEnd& end,
                        int columns);

}  // namespace vof
