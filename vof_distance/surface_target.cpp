#include "vof_distance/surface_target.h"

#include <span>

#include "vof_distance/surface_distance.h"

namespace vof::distance {

// The surface kernel reads the table's five columns in place, through its strides.
void surface_target_distances(const DistanceTable& table, int threads, double max_distance,
                              std::span<double> distances) {
  const auto column = [&](int c) {
    return SurfaceColumn(table.rows == 0 ? nullptr : table.place(0, c), table.rows,
                         table.row_stride);
  };
  const SurfaceColumns rows{column(Column::x), column(Column::y), column(Column::z),
                            column(Column::weight), column(Column::phase)};
  surface_signed_distances_into(rows, static_cast<unsigned>(threads), max_distance, distances);
}

}  // namespace vof::distance
