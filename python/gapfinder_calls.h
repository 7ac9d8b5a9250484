#pragma once

// voftools.gapfinder's way into gapfinder's pipeline: plain C++ over raw
// tables, no Python types, run without the interpreter's lock.

#include <cstdint>
#include <string>
#include <vector>

#include "python/stage_calls.h"

namespace vof::python_module {

struct GapfinderResult {
  double y_cutoff = 0.0;
  double x_cutoff = 0.0;
  double area_total = 0.0;
  std::int64_t row_count = 0;
  std::int64_t vof_count = 0;
  Values near;  // near_count x 5: u v w weight distance, in the distance file's order
  std::size_t near_count = 0;
  Values distance;     // row_count values, in the order of the caller's table
  NanMasks nan_masks;  // of the caller's table, counted by the copy
  // What the program says on standard error about its selection of
  // interface vectors (none, or fewer than half of the interface rows).
  std::vector<std::string> warnings;
};

// gapfinder.out's pipeline on a copy of `table` (9 columns), its distance
// file given as an array. Throws std::invalid_argument when the table does
// not have 9 columns or has more rows than the stages can address.
GapfinderResult run_gapfinder(const TableView& table, double z_spacing, double max_distance,
                              int threads);

}  // namespace vof::python_module
