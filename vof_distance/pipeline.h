#pragma once

// vof-distance between its reading and its writing, on a table in memory:
// the program and the Python module both call compute_distances.
//
// The interface vectors are every row of phase neither -1 nor 1 nor NaN.
// `cells` measures each row to the nearest of their centres (see
// cell_distances.h), `surface` to the interface reconstructed from the
// fractions (surface_target.h); then the near rows are put in order
// (near_order.h). Nothing here depends on the thread count.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/record_sort.h"
#include "common/stage_timer.h"
#include "common/uninitialised_memory.h"
#include "vof_distance/distance_table.h"

namespace vof::distance {

enum class Target { cells, surface };

// Which distances the caller needs: every row's, or those of the rows of the
// distance file alone (the program's case: every other row then holds
// +-inf by its phase, or NaN, with `cells`).
enum class Need { every_row, near_rows };

struct DistanceResult {
  // Every row's signed distance, in table order.
  std::vector<double, UninitialisedAllocator<double>> distance;
  // The rows of the distance file, in its order: (distance, row).
  std::vector<KeyIndex> near;
  std::int64_t row_count = 0;
  std::int64_t vof_count = 0;        // interface vectors
  std::int64_t nan_phase_count = 0;  // rows of NaN phase, whose distance is NaN
  double area_total = 0.0;           // the interface vectors' area, summed in table order
};

// Throws ToolError (a UsageError for a target this build lacks) and
// std::invalid_argument for a table of more rows than the pairs can name.
DistanceResult compute_distances(const DistanceTable& table, double max_distance, Target target,
                                 int threads, Need need = Need::every_row,
                                 StageTimer* timer = nullptr);

// The plain form of every stage (cells only): brute force, stable_sort.
DistanceResult compute_distances_plain(const DistanceTable& table, double max_distance);

// The lines that the program prints on standard output after its reading,
// for a result: the row and vector counts and the distance count as
// gapfinder.out prints them, then the area total and the count of rows of
// NaN phase.
std::string result_lines(const DistanceResult& result);

// The warning when a table with rows has no interface vector (text after
// "vof-distance: warning: "), or nothing.
std::optional<std::string> no_interface_warning(const DistanceResult& result);

}  // namespace vof::distance
