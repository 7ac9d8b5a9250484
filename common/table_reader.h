#pragma once

// Numeric table text: values separated by white space, read one "%lf " at a
// time and taken `columns` at a time per row, line breaks carrying no
// meaning. The reading ends at the first read that fails: at the end of the
// file, or at text that does not convert (then the row being read is not
// counted, even when a later read of that row would convert). A partial last
// row is dropped.
//
// Three readers deliver the same values and the same end: the streaming
// fast reader hands rows to a sink (table_reader_stream.h), the placing
// fast reader writes them into the caller's table (table_reader_placing.h),
// both sinks of the one block loop of block_loop.h; the plain reader
// makes one read at a time (table_reader_plain.h). table_reader_end.h says
// how a reading ended.

#include "common/table_reader_end.h"
#include "common/table_reader_placing.h"
#include "common/table_reader_plain.h"
#include "common/table_reader_stream.h"
