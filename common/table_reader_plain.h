#pragma once

// The plain reader: the whole file as text, then one value at a time
// through scan_number; the reference for the fast readers.

#include "common/input_file.h"
#include "common/table_reader_end.h"
#include "common/table_reader_stream.h"

namespace vof {

TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink);

}  // namespace vof
