#pragma once

// Reading `input` into the vector table: nine values per row (x, y, z, u, v,
// w, weight, phase, area), taken from one stream of numbers, line breaks
// carrying no meaning. The first read that fails ends the reading, and the
// row it falls in is not counted. The fast table keeps each row in 40
// bytes (table_row.h), the rows it cannot code whole beside it.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/input_file.h"
#include "common/table_reader.h"
#include "common/uninitialised_memory.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/placed_z_keys.h"
#include "gapfinder/plain_row.h"
#include "gapfinder/side_rows.h"
#include "gapfinder/table_row.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

inline constexpr int input_columns = 9;

using TableRows = std::vector<TableRow, UninitialisedAllocator<TableRow>>;

struct VectorTable {
  TableRows rows;
  SideRows side;
  TableEnd end;
  // What the cut-offs need, folded as the rows were placed: consecutive
  // parts in row order covering every row (find_cutoffs). Not filled
  // by the plain reader.
  std::optional<std::vector<CutoffFold>> cutoff_folds;
  // When the reading wrote every row's z to a ZKeyBuffer: whether they ascend.
  std::optional<bool> z_keys_ascend;
};

// An upper bound of the rows that a file of `file_size` bytes can hold (every
// value but the first takes at least two bytes), or 0 when the size is not
// known.
std::size_t row_capacity_for(std::int64_t file_size);

// The rows to reserve once the first block of a file of `file_size` bytes,
// read on `threads` threads, gave `first_rows`: those its share of the file
// foretells, an eighth more for later text of shorter rows, and the most
// rows one block can hold (so that every block can be placed as it is
// parsed); at most row_capacity_for, 0 when the size is not known. Reserving
// for the most rows the text could hold instead (4.4 times the bytes) costs
// no memory, but it costs address space, which some clusters limit.
std::size_t rows_to_reserve(std::size_t first_rows, std::int64_t file_size, int threads);

// Reserves room for `capacity` rows if the system grants it, and otherwise
// leaves the table to grow as it is filled. Reserved blocks are taken by
// reserve_pages: pages that no row reaches are never touched.
void reserve_rows(TableRows& rows, std::size_t capacity);

// Makes the table `rows` rows long. Past its capacity, when the text holds
// more rows than its first block foretold, the room grows by a quarter
// (at least to `rows`, at most to `most_rows`, when that is known) rather
// than doubling, which would take twice the address space and more.
void grow_rows(TableRows& table, std::size_t rows, std::size_t most_rows);

// The rows that a file of `file_size` bytes is expected to hold when its
// first block, read on `threads` threads, gave `first_rows` (a little less
// than the share of the file suggests); 0 when the size is not known.
std::size_t expected_rows(std::size_t first_rows, std::int64_t file_size, int threads);

// Takes from the system, on `threads` threads at once, the pages of the
// rows from `first_rows` to `upto` (at most the capacity): memory a run
// touches for the first time costs the most in a run after other work (the
// system clears it, or on a virtual machine fetches it back from the host),
// and taken while the rows are placed, a block's fresh pages hold up every
// thread that waits for that block. Nothing with one thread.
void fault_in_expected_rows(TableRows& rows, std::size_t first_rows, std::size_t upto, int threads);

// The table as read in parallel blocks; once the first block is read, the
// table is reserved for the rows it foretells (rows_to_reserve), their
// pages are taken before the rest is placed (fault_in_expected_rows), and
// `z_keys` is asked for room for as many keys. Each part
// of rows is folded for the cut-offs by the thread that placed it, and its
// z values are written to `z_keys` when it has room.
VectorTable read_vector_table(InputFile& file, int threads, ZKeyBuffer z_keys = {});

// Packs `count` rows of input_columns values each, in row order at
// `values`, into `rows` (the first `count` of them), those without codes
// kept in `side`. Any thread, several at once on rows of their own.
void pack_rows(const double* values, std::size_t count, TableRow* rows, SideRows& side);

// The fast table of `rows`, packed on one thread: for callers that hold
// the nine values of each row (the tests among them). No folds, no keys.
VectorTable table_of(std::span<const VectorRow> rows);

// The plain program's table: each row with room for its distance.
struct PlainTable {
  std::vector<PlainRow> rows;
  TableEnd end;
};

// The table as nine fscanf("%lf ") reads per row make it, every distance 0.
// TableEnd::line and TableEnd::excerpt are not filled (the C library does not
// tell them).
PlainTable read_vector_table_plain(std::FILE* file, std::int64_t file_size);

}  // namespace vof::gapfinder
