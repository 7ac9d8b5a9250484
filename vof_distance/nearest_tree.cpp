#include "vof_distance/nearest_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vof::distance {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Points per leaf: a leaf is measured in one short loop, and a node's box
// is worth its bound.
constexpr std::size_t leaf_points = 8;

double coordinate(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// The rounded gap from q to [low, high]; 0 inside.
double gap(double q, double low, double high) {
  if (q < low) return low - q;
  if (q > high) return q - high;
  return 0.0;
}

}  // namespace

double nearest_d2_plain(std::span<const Point> points, const Point& p) {
  double best = infinity;
  for (const Point& m : points) {
    const double d2 = squared_distance(p, m.x, m.y, m.z);
    if (best > d2) best = d2;
  }
  return best;
}

NearestTree::NearestTree(std::span<const Point> points, int threads) {
  std::vector<Point> finite;
  finite.reserve(points.size());
  for (const Point& p : points) {
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) finite.push_back(p);
  }
  if (finite.empty()) return;
  nodes_.reserve(2 * (finite.size() / leaf_points + 1));
  build(finite, 0, threads);
  x_.resize(finite.size());
  y_.resize(finite.size());
  z_.resize(finite.size());
  for (std::size_t i = 0; i < finite.size(); ++i) {
    x_[i] = finite[i].x;
    y_[i] = finite[i].y;
    z_[i] = finite[i].z;
  }
}

// Builds the node of points[0, n) (which stand at `begin` of the whole set)
// and its subtree, splitting at the median of the widest axis.
std::uint32_t NearestTree::build(std::span<Point> points, std::uint32_t begin, int threads) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  Node node{};
  node.begin = begin;
  node.end = begin + static_cast<std::uint32_t>(points.size());
  for (int a = 0; a < 3; ++a) {
    node.low[a] = infinity;
    node.high[a] = -infinity;
  }
  for (const Point& p : points) {
    for (int a = 0; a < 3; ++a) {
      node.low[a] = std::min(node.low[a], coordinate(p, a));
      node.high[a] = std::max(node.high[a], coordinate(p, a));
    }
  }
  nodes_.push_back(node);
  if (points.size() <= leaf_points) return index;
  int axis = 0;
  for (int a = 1; a < 3; ++a) {
    if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis]) axis = a;
  }
  const std::size_t half = points.size() / 2;
  std::nth_element(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(half),
                   points.end(), [axis](const Point& a, const Point& b) {
                     return coordinate(a, axis) < coordinate(b, axis);
                   });
  build(points.first(half), begin, threads);
  const std::uint32_t right =
      build(points.subspan(half), begin + static_cast<std::uint32_t>(half), threads);
  nodes_[index].right = right;
  return index;
}

double NearestTree::box_bound(const Node& node, const Point& p) {
  const double gx = gap(p.x, node.low[0], node.high[0]);
  const double gy = gap(p.y, node.low[1], node.high[1]);
  const double gz = gap(p.z, node.low[2], node.high[2]);
  return ((gx * gx) + (gy * gy)) + (gz * gz);
}

double NearestTree::leaf_d2(const Node& node, const Point& p, double best) const {
  for (std::uint32_t i = node.begin; i < node.end; ++i) {
    const double d2 = squared_distance(p, x_[i], y_[i], z_[i]);
    best = d2 < best ? d2 : best;
  }
  return best;
}

double NearestTree::nearest_d2(const Point& p, std::uint32_t& leaf) const {
  double best = infinity;
  if (nodes_.empty()) return best;
  const std::uint32_t measured = leaf;
  if (measured != no_leaf) best = leaf_d2(nodes_[measured], p, best);
  struct Pending {
    std::uint32_t node;
    double bound;
  };
  // Deeper than any tree of 2^32 points split in halves.
  Pending stack[96];
  int depth = 0;
  stack[depth++] = {0, box_bound(nodes_[0], p)};
  while (depth > 0) {
    const Pending top = stack[--depth];
    if (!(top.bound < best)) continue;
    const Node& node = nodes_[top.node];
    if (node.right == 0) {
      if (top.node == measured) continue;
      const double found = leaf_d2(node, p, best);
      if (found < best) {
        best = found;
        leaf = top.node;
      }
      continue;
    }
    const std::uint32_t left = top.node + 1;
    const double left_bound = box_bound(nodes_[left], p);
    const double right_bound = box_bound(nodes_[node.right], p);
    // The nearer child on top, so it lowers the best before the other is looked at.
    if (left_bound <= right_bound) {
      if (right_bound < best) stack[depth++] = {node.right, right_bound};
      if (left_bound < best) stack[depth++] = {left, left_bound};
    } else {
      if (left_bound < best) stack[depth++] = {left, left_bound};
      if (right_bound < best) stack[depth++] = {node.right, right_bound};
    }
  }
  return best;
}

}  // namespace vof::distance
