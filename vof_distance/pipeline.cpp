/*
 * Takes a table in memory from the choice of its interface rows, through a signed distance for
 * each row, to the ordered list of near rows. The order is fixed: the selection gives the counts
 * and feeds the cell searches, and the ordering reads finished distances. A second,
 * single-threaded path does the same by the plain routines. The remaining functions turn a
 * result's counts into text for the user.
 */
#include "vof_distance/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "common/number_format.h"
#include "common/threads.h"
#include "vof_distance/cell_distances.h"
#include "vof_distance/interface_points.h"
#include "vof_distance/near_order.h"
#include "vof_distance/surface_target.h"

namespace vof::distance {

namespace {

void check_table(const DistanceTable& table) {
  if (table.rows > max_rows) {
    throw std::invalid_argument("table: more than " + std::to_string(max_rows) + " rows");
  }
}

// Fills in the counts and the area alone; the caller still has to size and fill `distance` and
// then derive `near` from it.
DistanceResult counted(const InterfaceSelection& vectors, std::size_t rows) {
  DistanceResult result;
  result.row_count = static_cast<std::int64_t>(rows);
  result.vof_count = static_cast<std::int64_t>(vectors.rows.size());
  result.nan_phase_count = vectors.nan_phase_count;
  result.area_total = vectors.area_total;
  return result;
}

}  // namespace

DistanceResult compute_distances(const DistanceTable& table, double max_distance, Target target,
                                 int threads, Need need, StageTimer* timer) {
  const auto finish = [timer](const char* stage) {
    if (timer != nullptr) timer->finish(stage);
  };
  check_table(table);
  const InterfaceSelection vectors = select_interface(table, threads);
  DistanceResult result = counted(vectors, table.rows);
  // The length is set before the searches, which write by row into storage they are given.
  result.distance.resize(table.rows);
  finish("interface");
  if (target == Target::surface) {
    // An infinite limit cuts off no row, so with Need::every_row even the farthest rows get a
    // measured distance.
    surface_target_distances(
        table, threads,
        need == Need::near_rows ? max_distance : std::numeric_limits<double>::infinity(),
        result.distance);
  } else if (need == Need::near_rows) {
    near_cell_signed_distances(table, vectors, max_distance, threads, result.distance);
  } else {
    cell_signed_distances(table, vectors, threads, result.distance);
  }
  finish("distances");
  result.near = near_order(result.distance, max_distance, threads);
  finish("near-order");
  return result;
}

// Corresponds to Target::cells with Need::every_row; under Need::near_rows the far rows hold
// infinities instead, so only the near rows can be compared.
DistanceResult compute_distances_plain(const DistanceTable& table, double max_distance) {
  check_table(table);
  const InterfaceSelection vectors = select_interface_plain(table, 1);
  DistanceResult result = counted(vectors, table.rows);
  result.distance.resize(table.rows);
  cell_signed_distances_plain(table, vectors, 1, result.distance);
  result.near = near_order_plain(result.distance, max_distance);
  return result;
}

std::string result_lines(const DistanceResult& r) {
  // One char beyond the longest number, because the terminator goes where format_g stopped.
  char area[max_g_chars + 1];
  *format_g(area, r.area_total) = '\0';
  char text[512];
  // The row count appears twice: rows whose distance is infinite or NaN are also counted as found.
  std::snprintf(text, sizeof text,
                "\nNumber of All Vectors: %lld\nNumber of VOF vectors: %lld\n"
                "\nNearest Distances to VOF for %lld Vectors Found\n\n"
                "Interface area total: %s\nVectors of NaN phase (no distance): %lld\n",
                static_cast<long long>(r.row_count), static_cast<long long>(r.vof_count),
                static_cast<long long>(r.row_count), area,
                static_cast<long long>(r.nan_phase_count));
  return text;
}

std::optional<std::string> no_interface_warning(const DistanceResult& r) {
  // A table without rows has been warned of by the reading.
  if (r.vof_count > 0 || r.row_count == 0) return std::nullopt;
  std::string text = "no interface vector: none of the " + std::to_string(r.row_count) +
                     (r.row_count == 1 ? " row" : " rows") +
                     " has a phase other than -1, 1 and NaN, so every distance is infinite "
                     "(times the phase) and no row is written.";
  return text;
}

}  // namespace vof::distance
