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

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The squared distance from which a row of `phase` is surely not near:
// every computed d2 at or above it gives |half_power(d2) * phase| >
// max_distance (the relative margin, 1e-12, is far above the few roundings
// between). +inf, for an exact search, where the margin's reasoning does
// not hold: no finite positive bound, or one out of the normal range.
double far_cap(double max_distance, double phase) {
  const double reach = max_distance / std::abs(phase);
  const double cap = reach * reach * (1 + 1e-12);
  if (!(cap >= 1e-290 && cap <= 1e290)) return infinity;
  return cap;
}

// The rows [begin, end), the cap of each given by cap_of(phase); a row
// whose search finds nothing below its cap gets +-inf by its phase.
template <class CapOf>
void distances_of_rows(const DistanceTable& table, const NearestTree& tree, std::size_t begin,
                       std::size_t end, const CapOf& cap_of, std::span<double> distance) {
  std::uint32_t leaf = NearestTree::no_leaf;
  // Whether the row before found a vector below its cap: after a far row
  // the leaf of the last near one is seldom worth measuring first.
  bool found = false;
  for (std::size_t r = begin; r < end; ++r) {
    const Point p = point_of(table, r);
    const double phase = table.at(r, Column::phase);
    // A NaN phase makes the product NaN whatever d2 is; a non-finite
    // coordinate makes every d2 inf or NaN, and neither replaces the start
    // value.
    double d2 = infinity;
    if (!std::isnan(phase) && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
      const double cap = cap_of(phase);
      std::uint32_t first = found ? leaf : NearestTree::no_leaf;
      d2 = tree.nearest_d2(p, first, cap);
      found = d2 < cap;
      if (found) leaf = first;
      if (d2 == cap && cap != infinity) d2 = infinity;
    }
    distance[r] = half_power(d2) * phase;
  }
}

template <class CapOf>
void tree_distances(const DistanceTable& table, const InterfaceSelection& vectors, int threads,
                    const CapOf& cap_of, std::span<double> distance) {
  check_room(table, distance);
  const NearestTree tree(interface_points(table, vectors), threads);
  const std::size_t chunks = (table.rows + rows_per_chunk - 1) / rows_per_chunk;
  parallel_chunks(table.rows, chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    distances_of_rows(table, tree, begin, end, cap_of, distance);
                  });
}

}  // namespace

void cell_signed_distances(const DistanceTable& table, const InterfaceSelection& vectors,
                           int threads, std::span<double> distance) {
  tree_distances(
      table, vectors, threads, [](double) { return infinity; }, distance);
}

void near_cell_signed_distances(const DistanceTable& table, const InterfaceSelection& vectors,
                                double max_distance, int threads, std::span<double> distance) {
  tree_distances(
      table, vectors, threads,
      [max_distance](double phase) { return far_cap(max_distance, phase); }, distance);
}

}  // namespace vof::distance
