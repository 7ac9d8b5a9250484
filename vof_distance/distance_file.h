#pragma once

// The distance file: the near rows in the order of their pairs, one
// "%g %g %g %g %g\n" line of u, v, w, weight and distance each.

#include <cstdio>
#include <span>

#include "common/output_file.h"
#include "common/record_sort.h"
#include "vof_distance/distance_table.h"

namespace vof::distance {

// Formatted on `threads` threads, written in order.
void write_distance_file(OutputFile& file, const DistanceTable& table,
                         std::span<const KeyIndex> near, int threads);

// One fprintf per line (throws ToolError when one fails).
void write_distance_file_plain(std::FILE* file, const DistanceTable& table,
                               std::span<const KeyIndex> near);

}  // namespace vof::distance
