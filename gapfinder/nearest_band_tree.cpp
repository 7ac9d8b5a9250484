#include "gapfinder/nearest_band_tree.h"

#include <algorithm>
#include <cmath>

namespace vof::gapfinder {
namespace {

// Leaves small enough that their box still prunes, large enough that the
// member loop dominates the walk.
constexpr std::uint32_t leaf_size = 16;

bool is_finite(const VectorRow& row) {
  return std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z);
}

double coordinate(const MemberPoint& p, int axis) {
  return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

// The rounded difference from `v` to the nearer face of [low, high], 0 inside.
double gap(double v, double low, double high) {
  if (v < low) return v - low;
  if (v > high) return v - high;
  return 0.0;
}

}  // namespace

BandTree::BandTree(std::span<const VectorRow> rows, std::span<const std::uint32_t> members) {
  points_.reserve(members.size());
  for (const std::uint32_t m : members) {
    if (is_finite(rows[m])) points_.push_back({rows[m].x, rows[m].y, rows[m].z});
  }
  if (points_.empty()) return;
  nodes_.reserve(4 * (points_.size() / leaf_size + 1));
  build(0, static_cast<std::uint32_t>(points_.size()));
}

std::uint32_t BandTree::build(std::uint32_t begin, std::uint32_t end) {
  const auto self = static_cast<std::uint32_t>(nodes_.size());
  Node node{points_[begin], points_[begin], begin, end, 0};
  for (std::uint32_t i = begin + 1; i < end; ++i) {
    const MemberPoint& p = points_[i];
    node.low = {std::min(node.low.x, p.x), std::min(node.low.y, p.y), std::min(node.low.z, p.z)};
    node.high = {std::max(node.high.x, p.x), std::max(node.high.y, p.y),
                 std::max(node.high.z, p.z)};
  }
  nodes_.push_back(node);
  if (end - begin <= leaf_size) return self;

  // Split at the median of the widest side.
  const double extent[3] = {node.high.x - node.low.x, node.high.y - node.low.y,
                            node.high.z - node.low.z};
  const int axis = static_cast<int>(std::max_element(extent, extent + 3) - extent);
  const std::uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(points_.begin() + begin, points_.begin() + middle, points_.begin() + end,
                   [axis](const MemberPoint& a, const MemberPoint& b) {
                     return coordinate(a, axis) < coordinate(b, axis);
                   });
  build(begin, middle);
  const std::uint32_t right = build(middle, end);
  nodes_[self].right = right;
  return self;
}

double BandTree::box_bound(const Node& node, const MemberPoint& p) {
  const double gx = gap(p.x, node.low.x, node.high.x);
  const double gy = gap(p.y, node.low.y, node.high.y);
  const double gz = gap(p.z, node.low.z, node.high.z);
  return ((gx * gx) + (gy * gy)) + (gz * gz);
}

void BandTree::search(const MemberPoint& p, double& best, std::uint32_t& winner_leaf) const {
  if (!nodes_.empty() && box_bound(nodes_[0], p) < best) search_node(0, p, best, winner_leaf);
}

void BandTree::search_leaf(const MemberPoint& p, std::uint32_t leaf, double& best) const {
  const Node& node = nodes_[leaf];
  double b = best;
  for (std::uint32_t i = node.begin; i < node.end; ++i) {
    // "best > d2 ? d2 : best" is the replacement rule itself (a NaN d2
    // compares false and keeps best), written so that it needs no branch.
    const double d2 = squared_distance(p, points_[i]);
    b = b > d2 ? d2 : b;
  }
  best = b;
}

void BandTree::search_node(std::uint32_t index, const MemberPoint& p, double& best,
                           std::uint32_t& winner_leaf) const {
  const Node& node = nodes_[index];
  if (node.right == 0) {
    const double before = best;
    search_leaf(p, index, best);
    if (best != before) winner_leaf = index;
    return;
  }
  // Nearer child first, so the farther one is more often pruned.
  std::uint32_t first = index + 1;
  std::uint32_t second = node.right;
  double first_bound = box_bound(nodes_[first], p);
  double second_bound = box_bound(nodes_[second], p);
  if (second_bound < first_bound) {
    std::swap(first, second);
    std::swap(first_bound, second_bound);
  }
  if (first_bound < best) search_node(first, p, best, winner_leaf);
  if (second_bound < best) search_node(second, p, best, winner_leaf);
}

}  // namespace vof::gapfinder
