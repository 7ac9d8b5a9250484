#pragma once

// A kd-tree over the interface vectors of one band, for finding the
// smallest squared distance from a row to any of them without measuring
// every one.
//
// Exactness. The search must end on the same value as measuring every
// member with ((dx * dx) + (dy * dy)) + (dz * dz) and keeping a smaller one.
// That minimum does not depend on the order of the members (squared
// distances are never -0, and NaN never replaces), so only the pruning needs
// care. A node's bound is the same expression over the row's gaps to the
// node's box, each gap the rounded difference to the nearer face (0 inside).
// Rounding is monotone, so every member's rounded dx is at least the rounded
// gap in magnitude, its rounded square at least the gap's, and the rounded
// sums at least the bound's: the bound never exceeds a member's computed
// squared distance, and a node whose bound is not below the best so far
// holds no member that could replace it. No margin is needed.
//
// Members with a non-finite coordinate are left out: their squared distance
// to any row is inf or NaN, and neither ever replaces a best value, which
// starts at 123456789 and only decreases.

#include <cstdint>
#include <span>
#include <vector>

#include "common/records.h"

namespace vof::gapfinder {

struct MemberPoint {
  double x;
  double y;
  double z;
};

class BandTree {
 public:
  BandTree() = default;
  // `members` are positions in `rows`.
  BandTree(std::span<const VectorRow> rows, std::span<const std::uint32_t> members);

  bool empty() const { return nodes_.empty(); }
  // No member lies closer (as computed) than this to `p`; only for non-empty trees.
  double lower_bound(const MemberPoint& p) const { return box_bound(nodes_[0], p); }
  // Lowers `best` to the smallest computed squared distance from `p` to a
  // member that is below it, and sets `winner_leaf` to the leaf that holds
  // that member. `p` must have finite coordinates.
  void search(const MemberPoint& p, double& best, std::uint32_t& winner_leaf) const;
  // Lowers `best` by the members of one leaf only (a leaf found by search).
  void search_leaf(const MemberPoint& p, std::uint32_t leaf, double& best) const;

  // The squared distance as the member-by-member search computes it; the
  // value that wins is always computed by this expression.
  static double squared_distance(const MemberPoint& p, const MemberPoint& m) {
    const double dx = p.x - m.x;
    const double dy = p.y - m.y;
    const double dz = p.z - m.z;
    return ((dx * dx) + (dy * dy)) + (dz * dz);
  }

 private:
  struct Node {
    MemberPoint low;
    MemberPoint high;
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t right;  // right child; the left child follows the node; 0 for a leaf
  };

  static double box_bound(const Node& node, const MemberPoint& p);
  std::uint32_t build(std::uint32_t begin, std::uint32_t end);
  void search_node(std::uint32_t node, const MemberPoint& p, double& best,
                   std::uint32_t& winner_leaf) const;

  std::vector<MemberPoint> points_;
  std::vector<Node> nodes_;
};

}  // namespace vof::gapfinder
