#pragma once

// The first sort: the table in ascending z, rows of equal z in the order that
// the record quicksort leaves them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gapfinder/plain_row.h"
#include "gapfinder/sort_scratch.h"
#include "gapfinder/table_row.h"

namespace vof::gapfinder {

// The stage's entry point, on up to `threads` threads, with `scratch`
// (room for the rows) for its copy of the z values and their positions.
// `keys_ascend` tells whether the reading wrote every z to scratch.keys()
// already (keys[i] == rows[i].z), and if so whether they ascend
// (rows[i - 1].z <= rows[i].z for every i, so no NaN among them); the sort
// copies them itself when the table is nearly in z order otherwise.
//
// When the sort moves the rows itself (their keys ascend), it also picks
// out the interface vectors of the sorted table for `x_cutoff`
// (is_interface_vector), each as it is moved: their positions in
// ascending order, for the bands stage. Nothing when the sort went another
// way; the table is sorted all the same.
//
// When `source_places` is given (room for the rows), it receives the place
// before the sort of each row the sort leaves at k: from the key order
// itself when the keys ascend, from the same quicksort on (z, place) pairs
// otherwise. Left empty, it costs nothing.
std::optional<std::vector<std::uint32_t>> sort_by_z(std::span<TableRow> rows,
                                                    std::optional<bool> keys_ascend,
                                                    double x_cutoff, int threads,
                                                    SortScratch& scratch,
                                                    std::span<std::uint32_t> source_places = {});
// The plain twin: the record quicksort on the rows themselves.
void sort_by_z_plain(std::span<PlainRow> rows, int threads);

}  // namespace vof::gapfinder
