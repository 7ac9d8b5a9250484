#pragma once

// The distance stage: the signed distance of every row to the nearest
// interface vector among the members of its window of bands (see
// start_band.h), pow(smallest squared distance, 0.5) times the row's phase.
//
// The plain twin is the member-by-member search: a linear start-band scan
// from band 0 and every member of the window measured
// (distances_plain.cpp). The fast form (distances.cpp) walks kd-trees over
// blocks of bands (nearest_block_tree.h) after a logarithmic start-band
// search, the rows spread over threads; every row gets the bits the plain
// search gives it, and the thread count changes nothing, since each row's
// value depends only on the row and the band index.

#include <span>

#include "common/record_sort.h"
#include "gapfinder/band_index.h"
#include "gapfinder/plain_row.h"
#include "gapfinder/side_rows.h"
#include "gapfinder/table_row.h"

namespace vof::gapfinder {

// Which trees the rows walk: a tree per window (one walk per row, no band
// checks), or a tree per block of eight bands (at most two walks per row,
// each member stored once). The automatic choice takes the trees per window
// while their copies of the members stay small beside the table.
enum class TreeLayout { automatic, per_window, per_block };

// The stage's entry point, for the rows of the z-sorted table: the distance
// of row j as the pair (distance, j) at pairs[j], the second sort's input,
// made while the row is at hand (the step of the second sort that the
// distances make); the table has no distance column.
void compute_distances(std::span<const TableRow> rows, const SideRows& side, const BandIndex& index,
                       double z_spacing, int threads, std::span<KeyIndex> pairs,
                       TreeLayout layout = TreeLayout::automatic);

// The plain twin: writes rows[j].distance for every row.
void compute_distances_plain(std::span<PlainRow> rows, const BandIndex& index, double z_spacing,
                             int threads);

}  // namespace vof::gapfinder
