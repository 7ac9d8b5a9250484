#include "vof_distance/cell_distances.h"

#include <cmath>
#include <limits>
#include <vector>

#include "common/half_power.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "vof_distance/nearest_tree.h"

namespace vof::distance {

namespace {

// Rows per work item: enough to amortise the hand-out, small enough that
// threads finish together; a chunk's rows lie next to each other in most
// tables, so each row starts from the leaf that gave the row before it.
constexpr std::size_t rows_per_chunk = 4096;

Point point_of(const DistanceTable& table, std::size_t r) {
  return {table.at(r, Column::x), table.at(r, Column::y), table.at(r, Column::z)};
}

std::vector<Point> interface_points(const DistanceTable& table, const InterfaceSelection& vectors) {
  std::vector<Point> points;
  points.reserve(vectors.rows.size());
  for (const std::uint32_t r : vectors.rows) points.push_back(point_of(table, r));
  return points;
}

void check_room(const DistanceTable& table, std::span<double> distance) {
  if (distance.size() < table.rows) throw ToolError("no room for the distances");
}

}  // namespace

void cell_signed_distances_plain(const DistanceTable& table, const InterfaceSelection& vectors,
                                 int /*threads*/, std::span<double> distance) {
  check_room(table, distance);
  const std::vector<Point> points = interface_points(table, vectors);
  for (std::size_t r = 0; r < table.rows; ++r) {
    const double d2 = nearest_d2_plain(points, point_of(table, r));
    distance[r] = std::pow(d2, 0.5) * table.at(r, Column::phase);
  }
}

void cell_signed_distances(const DistanceTable& table, const InterfaceSelection& vectors,
                           int threads, std::span<double> distance) {
  check_room(table, distance);
  const NearestTree tree(interface_points(table, vectors), threads);
  const std::size_t chunks = (table.rows + rows_per_chunk - 1) / rows_per_chunk;
  parallel_chunks(table.rows, chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    std::uint32_t leaf = NearestTree::no_leaf;
                    for (std::size_t r = begin; r < end; ++r) {
                      const Point p = point_of(table, r);
                      const double phase = table.at(r, Column::phase);
                      // A NaN phase makes the product NaN whatever d2 is; a
                      // non-finite coordinate makes every d2 inf or NaN, and
                      // neither replaces the start value.
                      double d2 = std::numeric_limits<double>::infinity();
                      if (!std::isnan(phase) && std::isfinite(p.x) && std::isfinite(p.y) &&
                          std::isfinite(p.z)) {
                        d2 = tree.nearest_d2(p, leaf);
                      }
                      distance[r] = half_power(d2) * phase;
                    }
                  });
}

}  // namespace vof::distance
