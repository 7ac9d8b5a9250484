#pragma once

// Reading `input` into the vector table: nine values per row (x, y, z, u, v,
// w, weight, phase, area), taken from one stream of numbers, line breaks
// carrying no meaning. The first read that fails ends the reading, and the
// row it falls in is not counted.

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
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

inline constexpr int input_columns = 9;

using VectorRows = std::vector<VectorRow, UninitialisedAllocator<VectorRow>>;

struct VectorTable {
  VectorRows rows;
  TableEnd end;
  // What the cut-offs need, folded as the rows were placed: consecutive
  // parts in row order covering every row (cutoffs_from_folds). Not filled
  // by the plain reader.
  std::optional<std::vector<CutoffFold>> cutoff_folds;
};

// An upper bound of the rows that a file of `file_size` bytes can hold (every
// value but the first takes at least two bytes), or 0 when the size is not
// known. Reserving this much costs only address space (see
// UninitialisedAllocator): pages that no row reaches are never touched.
std::size_t row_capacity_for(std::int64_t file_size);

// Reserves room for `capacity` rows if the system grants it, and otherwise
// leaves the table to grow as it is filled.
void reserve_rows(VectorRows& rows, std::size_t capacity);

// Takes from the system, on `threads` threads at once, the pages of the
// rows that a file of `file_size` bytes is expected to hold after the
// `first_rows` that its first block gave: memory a run touches for the
// first time costs the most in a run after other work (the system clears
// it, or on a virtual machine fetches it back from the host), and taken
// while the rows are placed, a block's fresh pages hold up every thread
// that waits for that block. Nothing with one thread or no known size.
void fault_in_expected_rows(VectorRows& rows, std::size_t first_rows, std::int64_t file_size,
                            int threads);

// The table as read in parallel blocks; the pages of the rows that the
// first block foretells are taken before the rest is placed
// (fault_in_expected_rows). Each part of rows is folded for the cut-offs by
// the thread that placed it.
VectorTable read_vector_table(InputFile& file, int threads);

// The table as nine fscanf("%lf ") reads per row make it. TableEnd::line and
// TableEnd::excerpt are not filled (the C library does not tell them).
VectorTable read_vector_table_plain(std::FILE* file, std::int64_t file_size);

}  // namespace vof::gapfinder
