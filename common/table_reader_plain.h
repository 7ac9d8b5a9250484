#pragma once

// The plain reader: the whole file as text, then one value at a time
// through the C library's fscanf("%lf"); the reference for the fast readers
// and their scanner.

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/input_file.h"
#include "common/table_reader_end.h"
#include "common/table_reader_stream.h"

namespace vof {

TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink);

// The first line of a regular file read through the C library, from its
// start (the file is rewound), without its line break. At most
// first_line_bytes + 1 bytes are kept: a longer line counts no numbers
// anyway (numbers_on_first_line).
std::string first_line_plain(std::FILE* file);

// numbers_on_first_line, counted with fscanf: the values on the text's first
// line, or -1 when it holds text that does not convert or is longer than
// first_line_bytes.
std::int64_t numbers_on_first_line_plain(const std::string& text);

}  // namespace vof
