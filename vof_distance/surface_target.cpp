#include "vof_distance/surface_target.h"

#include <array>

#include "common/threads.h"
#include "vof_distance/surface_distance.h"

namespace vof::distance {

// The surface kernel reads plain columns; the table may be the caller's
// strided array, so the five columns it needs are copied out once.
std::vector<double> surface_target_distances(const DistanceTable& table, int threads,
                                             double max_distance) {
  constexpr std::array<int, 5> wanted = {Column::x, Column::y, Column::z, Column::weight,
                                         Column::phase};
  std::array<std::vector<double>, wanted.size()> columns;
  for (std::vector<double>& column : columns) column.resize(table.rows);
  parallel_chunks(table.rows, table.rows / 65536 + 1, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t r = begin; r < end; ++r) {
                      for (std::size_t c = 0; c < wanted.size(); ++c) {
                        columns[c][r] = table.at(r, wanted[c]);
                      }
                    }
                  });
  const SurfaceColumns rows{columns[0], columns[1], columns[2], columns[3], columns[4]};
  return surface_signed_distances(rows, static_cast<unsigned>(threads), max_distance);
}

}  // namespace vof::distance
