#pragma once

// A kd-tree over the interface vectors of a block of consecutive bands, for
// finding the smallest squared distance from a row to the members of the
// bands of its window without measuring every one. A window of seven
// bands meets at most two blocks of eight, so a row walks at most two
// trees, and each walk covers the neighbouring bands together: their
// members near the row share leaves and are pruned or measured together.
// Each node knows the range of bands below it, so parts of a block outside
// the window are skipped, and members of bands outside it are never taken.
//
// Exactness. The search must end on the same value as measuring every
// member of the window with ((dx * dx) + (dy * dy)) + (dz * dz) and keeping
// a smaller one. That minimum does not depend on the order of the members
// (squared distances are never -0, and NaN never replaces), so only the
// pruning needs care. A node's bound is the same expression over the row's
// gaps to the node's box, each gap the rounded difference to the nearer
// face (0 inside). Rounding is monotone, so every member's rounded dx is at
// least the rounded gap in magnitude, its rounded square at least the
// gap's, and the rounded sums at least the bound's: the bound never exceeds
// a member's computed squared distance, and a node whose bound is not below
// the best so far holds no member that could replace it. No margin is
// needed.
//
// Members with a non-finite coordinate are left out: their squared distance
// to any row is inf or NaN, and neither ever replaces a best value, which
// starts at 123456789 and only decreases.

#include <cstdint>
#include <span>
#include <vector>

#include "gapfinder/band_index.h"
#include "gapfinder/table_row.h"

namespace vof::gapfinder {

struct MemberPoint {
  double x;
  double y;
  double z;
};

// The squared distance as the member-by-member search computes it; the
// value that wins is always computed by this expression.
inline double squared_distance(const MemberPoint& p, const MemberPoint& m) {
  const double dx = p.x - m.x;
  const double dy = p.y - m.y;
  const double dz = p.z - m.z;
  return ((dx * dx) + (dy * dy)) + (dz * dz);
}

class BlockTree {
 public:
  // A leaf number that names no leaf.
  static constexpr std::uint32_t no_leaf = 0xFFFFFFFFu;

  BlockTree() = default;
  // The members of bands [first_band, end_band) of `index`.
  BlockTree(std::span<const TableRow> rows, const BandIndex& index, std::int64_t first_band,
            std::int64_t end_band);

  bool empty() const { return nodes_.empty(); }
  // No member lies closer (as computed) than this to `p`; only for non-empty trees.
  double lower_bound(const MemberPoint& p) const { return box_bound(nodes_[0], p); }

  // Lowers `best` to the smallest computed squared distance from `p` to a
  // member of bands [first_band, last_band] that is below it, and sets
  // `winner_leaf` to the leaf that holds that member. `p` must have finite
  // coordinates. The members of `measured_leaf`, when given, have already
  // lowered `best` for the same window (the minimum does not depend on the
  // order in which members are measured), so the walk passes over it.
  void search(const MemberPoint& p, std::int64_t first_band, std::int64_t last_band, double& best,
              std::uint32_t& winner_leaf, std::uint32_t measured_leaf = no_leaf) const;
  // True when bands [first_band, last_band] hold every band of a non-empty
  // tree; search_covered and search_leaf_covered then do what search and
  // search_leaf do for that window, with no band to check.
  bool covered_by(std::int64_t first_band, std::int64_t last_band) const {
    return !nodes_.empty() && first_band <= first_band_ &&
           last_band >= first_band_ + static_cast<std::int64_t>(nodes_[0].band_high);
  }
  void search_covered(const MemberPoint& p, double& best, std::uint32_t& winner_leaf,
                      std::uint32_t measured_leaf) const;
  void search_leaf_covered(const MemberPoint& p, std::uint32_t leaf, double& best) const;
  // Lowers `best` by the members of one leaf only (a leaf found by search).
  void search_leaf(const MemberPoint& p, std::uint32_t leaf, std::int64_t first_band,
                   std::int64_t last_band, double& best) const;

 private:
  struct Node {
    MemberPoint low;
    MemberPoint high;
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t right;     // right child; the left child follows the node; 0 for a leaf
    std::uint32_t band_low;  // bands below the node, relative to the block's first
    std::uint32_t band_high;
  };
  struct Query {
    MemberPoint p;
    std::uint32_t band_low;
    std::uint32_t band_high;
    std::uint32_t measured_leaf;
  };

  // The boxes of an internal node's two children side by side (child 0 the
  // left one), so that both bounds are computed by the same instructions.
  struct ChildBoxes {
    double low_x[2], low_y[2], low_z[2];
    double high_x[2], high_y[2], high_z[2];
  };

  static double box_bound(const Node& node, const MemberPoint& p);
  // box_bound of both children of internal node `index`, in child order.
  void child_bounds(std::uint32_t index, const MemberPoint& p, double bounds[2]) const;
  void link_child_boxes();
  std::uint32_t build(std::uint32_t begin, std::uint32_t end);
  void search_node(std::uint32_t node, const Query& q, double& best,
                   std::uint32_t& winner_leaf) const;
  template <bool whole>
  void walk(std::uint32_t node, const Query& q, double& best, std::uint32_t& winner_leaf) const;
  void search_leaf(std::uint32_t leaf, const Query& q, double& best) const;
  bool outside(const Node& node, const Query& q) const {
    return node.band_high < q.band_low || node.band_low > q.band_high;
  }
  bool inside(const Node& node, const Query& q) const {
    return node.band_low >= q.band_low && node.band_high <= q.band_high;
  }
  // True when no member of the tree lies in bands [first_band, last_band].
  bool misses(std::int64_t first_band, std::int64_t last_band) const;
  // The window in the block's own band numbers; only when the tree does not miss it.
  Query query(const MemberPoint& p, std::int64_t first_band, std::int64_t last_band) const;

  struct Member {
    MemberPoint point;
    std::uint32_t band;  // relative to first_band_
  };

  std::int64_t first_band_ = 0;
  // Whether leaves are measured four members at a time (where the processor can).
  bool wide_ = false;
  std::vector<Member> members_;
  std::vector<Node> nodes_;
  std::vector<ChildBoxes> child_boxes_;  // per node; only internal nodes' are set
  // The members' coordinates again, one array per axis in the same order,
  // so that a leaf's members are measured two at a time.
  std::vector<double> member_x_, member_y_, member_z_;
};

}  // namespace vof::gapfinder
