#pragma once

// The first sort: the table in ascending z, rows of equal z in the order that
// the record quicksort leaves them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gapfinder/sort_scratch.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

// The plain record quicksort on the rows themselves.
void sort_by_z_plain(std::span<VectorRow> rows, int threads, SortScratch* scratch = nullptr);
// The same order when the table is nearly in z order (returns true then),
// on up to `threads` threads: from its runs of equal z alone when it is in
// order already, else partitioned through a copy of the z values; otherwise
// leaves the table as it is and returns false.
bool sort_by_z_on_keys(std::span<VectorRow> rows, int threads = 1, SortScratch* scratch = nullptr);
// The same order, the independent sub-ranges of each partition sorted on
// threads of their own. The copy of the z values (and the positions of a
// table in order), when made, go to `scratch` if given (room for the rows)
// instead of memory of their own.
void sort_by_z(std::span<VectorRow> rows, int threads, SortScratch* scratch = nullptr);
// sort_by_z for a caller whose copy into the table has written every z
// value to scratch.keys() as well (keys[i] == rows[i].z) and found whether
// they ascend (`keys_ascend`: rows[i - 1].z <= rows[i].z for every i, so
// no NaN among them): the same order, without a copy of the keys of its own.
// `scratch` has room for the rows.
void sort_by_z_with_keys(std::span<VectorRow> rows, bool keys_ascend, int threads,
                         SortScratch& scratch);
// sort_by_z_with_keys that also picks out the interface vectors of the
// sorted table for `x_cutoff` (is_interface_vector) while it moves the
// rows, when it moves them itself (keys that ascend): their positions in
// ascending order, those of build_bands. Nothing when the sort went another
// way; the table is sorted all the same.
std::optional<std::vector<std::uint32_t>> sort_by_z_finding_vectors(std::span<VectorRow> rows,
                                                                    bool keys_ascend, int threads,
                                                                    SortScratch& scratch,
                                                                    double x_cutoff);

}  // namespace vof::gapfinder
