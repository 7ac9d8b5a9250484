#include "vof_distance/cell_distances.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/half_power.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "vof_distance/block_grid.h"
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

// The near rows' search, a block of rows at a time. A chunk's rows are
// grouped by the cells of a grid over their bounding box (about
// rows_per_block to a cell); the rows of a cell share one look at the tree:
// the points that can be nearest to any of them (gathered by a bound that
// one point proves, see block_distances), which each row then measures in
// full. That gives each row the value its own search would (every point
// that can give the minimum below the cap is measured), at a fraction of
// the walk; far blocks are proven far at once from their centre.
constexpr std::size_t rows_per_block_chunk = 1 << 17;
constexpr double rows_per_block = 64;
// Points beyond which a block's rows are searched one by one instead
// (rows in no spatial order, a block's bound far larger than its size).
constexpr std::size_t block_point_limit = 4096;

struct BlockScratch {
  std::vector<std::uint32_t> rows;   // the chunk's rows with a search to do
  std::vector<std::uint32_t> cells;  // by row of `rows`
  std::vector<std::uint32_t> order;  // `rows` by cell
  std::vector<std::uint32_t> cell_begin;
  std::vector<double> caps, bounds;
  PointColumns points;
  std::uint32_t leaf = NearestTree::no_leaf;
};

void extend(Box& box, const Point& p) {
  const double c[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) {
    box.low[a] = std::min(box.low[a], c[a]);
    box.high[a] = std::max(box.high[a], c[a]);
  }
}

Box empty_box() { return {{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}}; }

// The rows `rows` (finite coordinates, a phase that is not NaN), near each
// other: their signed distances, +-inf where nothing is below a row's cap.
//
// The bound: for the point v nearest the block's centre, each row's
// smallest computed squared distance is at most its own one to v, u_r; so
// below b_r = min(cap_r, u_r) (a value that the row's search would give,
// or its cap) only points of computed squared distance at most b_r can
// change the row's result, and every one of those has a box bound at most
// the largest b_r. Each row starts from its b_r and measures them all.
template <class CapOf>
void block_distances(const DistanceTable& table, const NearestTree& tree,
                     std::span<const std::uint32_t> rows, const CapOf& cap_of,
                     std::span<double> distance, BlockScratch& s) {
  Box box = empty_box();
  double cap_most = 0;
  s.caps.resize(rows.size());
  s.bounds.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    extend(box, point_of(table, rows[i]));
    s.caps[i] = cap_of(table.at(rows[i], Column::phase));
    cap_most = std::max(cap_most, s.caps[i]);
  }
  const Point c{box.low[0] / 2 + box.high[0] / 2, box.low[1] / 2 + box.high[1] / 2,
                box.low[2] / 2 + box.high[2] / 2};
  const auto finish = [&](std::size_t i, double d2) {
    const std::uint32_t r = rows[i];
    distance[r] = half_power(d2 < s.caps[i] ? d2 : infinity) * table.at(r, Column::phase);
  };
  const auto all_far = [&] {
    for (std::size_t i = 0; i < rows.size(); ++i) finish(i, infinity);
  };
  const auto row_by_row = [&] {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::uint32_t leaf = s.leaf;
      finish(i, tree.nearest_d2(point_of(table, rows[i]), leaf, s.caps[i]));
    }
  };
  // The centre's search stops at a squared distance beyond which the block
  // is proven far: far blocks, most of a field, cost a capped search.
  double centre_cap = far_centre_cap(box, c, cap_most);
  const bool capped = block_is_far(box, c, centre_cap, cap_most);
  if (!capped) centre_cap = infinity;
  Point v{};
  if (!tree.nearest_point(c, s.leaf, centre_cap, v)) {
    // Nothing below a cap that proves the block far; or, without one,
    // nothing at a finite computed distance from the centre (coordinates
    // near the end of the range), which proves nothing of the rows.
    if (capped) {
      all_far();
    } else {
      row_by_row();
    }
    return;
  }
  if (block_is_far(box, c, squared_distance(c, v.x, v.y, v.z), cap_most)) {
    all_far();
    return;
  }
  double bound = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Point p = point_of(table, rows[i]);
    s.bounds[i] = std::min(s.caps[i], squared_distance(p, v.x, v.y, v.z));
    bound = std::max(bound, s.bounds[i]);
  }
  if (!tree.gather(box, bound, block_point_limit, s.points)) {
    row_by_row();
    return;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    finish(i, tree.minimum_d2(s.points, point_of(table, rows[i]), s.bounds[i]));
  }
}

// The rows [begin, end) by blocks (see above).
template <class CapOf>
void block_distances_of_rows(const DistanceTable& table, const NearestTree& tree, std::size_t begin,
                             std::size_t end, const CapOf& cap_of, std::span<double> distance,
                             BlockScratch& s) {
  s.rows.clear();
  Box box = empty_box();
  for (std::size_t r = begin; r < end; ++r) {
    const Point p = point_of(table, r);
    const double phase = table.at(r, Column::phase);
    if (tree.empty() || std::isnan(phase) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
        !std::isfinite(p.z)) {
      // A NaN phase makes the product NaN whatever d2 is; a non-finite
      // coordinate makes every d2 inf or NaN, and neither replaces +inf.
      distance[r] = half_power(infinity) * phase;
      continue;
    }
    s.rows.push_back(static_cast<std::uint32_t>(r));
    extend(box, p);
  }
  if (s.rows.empty()) return;
  const BlockGrid grid(box.low, box.high, s.rows.size(), rows_per_block);
  const std::uint32_t cells = grid.count();
  s.cells.resize(s.rows.size());
  s.cell_begin.assign(cells + 1, 0);
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const Point p = point_of(table, s.rows[i]);
    s.cells[i] = grid.cell_of(p.x, p.y, p.z);
    ++s.cell_begin[s.cells[i] + 1];
  }
  for (std::uint32_t c = 0; c < cells; ++c) s.cell_begin[c + 1] += s.cell_begin[c];
  s.order.resize(s.rows.size());
  {
    std::vector<std::uint32_t> at(s.cell_begin.begin(), s.cell_begin.end() - 1);
    for (std::size_t i = 0; i < s.rows.size(); ++i) s.order[at[s.cells[i]]++] = s.rows[i];
  }
  const std::span<const std::uint32_t> order(s.order);
  for (std::uint32_t c = 0; c < cells; ++c) {
    const std::uint32_t b = s.cell_begin[c], e = s.cell_begin[c + 1];
    if (b < e) block_distances(table, tree, order.subspan(b, e - b), cap_of, distance, s);
  }
}

template <class CapOf>
void block_tree_distances(const DistanceTable& table, const InterfaceSelection& vectors,
                          int threads, const CapOf& cap_of, std::span<double> distance) {
  check_room(table, distance);
  const NearestTree tree(interface_points(table, vectors), threads);
  const std::size_t chunks = (table.rows + rows_per_block_chunk - 1) / rows_per_block_chunk;
  parallel_chunks(table.rows, chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    BlockScratch scratch;
                    block_distances_of_rows(table, tree, begin, end, cap_of, distance, scratch);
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
  block_tree_distances(
      table, vectors, threads,
      [max_distance](double phase) { return far_cap(max_distance, phase); }, distance);
}

}  // namespace vof::distance
