#include "vof_distance/surface_target.h"

#include <array>
#include <memory>
#include <span>

#include "common/threads.h"
#include "vof_distance/surface_distance.h"

namespace vof::distance {

// The surface kernel reads plain columns; the table may be the caller's
// strided array, so the five columns it needs are copied out once.
void surface_target_distances(const DistanceTable& table, int threads, double max_distance,
                              std::span<double> distances) {
  constexpr std::array<int, 5> wanted = {Column::x, Column::y, Column::z, Column::weight,
                                         Column::phase};
  // Left unset here and first written by the threads that fill them: a
  // zeroed vector would fault every page in on one thread first.
  std::array<std::unique_ptr<double[]>, wanted.size()> columns;
  for (std::unique_ptr<double[]>& column : columns) {
    column.reset(new double[table.rows]);
  }
  parallel_chunks(table.rows, table.rows / 65536 + 1, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t r = begin; r < end; ++r) {
                      for (std::size_t c = 0; c < wanted.size(); ++c) {
                        columns[c][r] = table.at(r, wanted[c]);
                      }
                    }
                  });
  const auto column = [&](std::size_t c) {
    return std::span<const double>(columns[c].get(), table.rows);
  };
  const SurfaceColumns rows{column(0), column(1), column(2), column(3), column(4)};
  surface_signed_distances_into(rows, static_cast<unsigned>(threads), max_distance, distances);
}

}  // namespace vof::distance
