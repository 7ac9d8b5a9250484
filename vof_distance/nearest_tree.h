#pragma once

// The smallest squared distance from a point to a set of points in three
// dimensions, without measuring every one: a kd-tree whose leaves hold a
// few points each, walked nearer child first and pruned by the bound of
// each node's box.
//
// Exactness. The search ends on the same value as measuring every point
// with ((dx * dx) + (dy * dy)) + (dz * dz) (dx the query's x less the
// point's) and keeping a smaller one: that minimum does not depend on the
// order in which the points are measured, so only the pruning needs care.
// A box's bound is the same expression over the query's gaps to the box,
// each gap the rounded difference to the nearer face (0 inside). Rounding
// is monotone, so every point's rounded |dx| is at least the rounded gap,
// its rounded square at least the gap's, and the rounded sums at least the
// bound's: no point of a box whose bound is not below the best so far can
// replace it. Which of several equally near points gives the value does
// not matter: the value is the same.
//
// A box aligned with the axes bounds a sloping sheet of points loosely: a
// query far above the sheet then finds many boxes nearer than its nearest
// point. So each node also keeps the extents of its points along the axes
// of their own spread (its frame: the eigenvectors of their covariance,
// the last one across a sheet); an internal node that its box does not
// rule out is tried against its frame before its children are looked at.
// The frame's bound is a lower bound of the exact distance made smaller by
// margins that cover every rounding of its own arithmetic and of the
// squared distance that a point would give (see frame_bound), so it too
// never exceeds a point's computed squared distance.
//
// Points with a non-finite coordinate are left out: their squared distance
// to any query is inf or NaN, and neither ever replaces the best value,
// which starts at +inf and only decreases.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace vof::distance {

struct Point {
  double x;
  double y;
  double z;
};

// The squared distance as the plain search computes it; the value that
// wins is always computed by this expression.
inline double squared_distance(const Point& p, double mx, double my, double mz) {
  const double dx = p.x - mx;
  const double dy = p.y - my;
  const double dz = p.z - mz;
  return ((dx * dx) + (dy * dy)) + (dz * dz);
}

// Every point measured, in order: the plain twin of NearestTree.
double nearest_d2_plain(std::span<const Point> points, const Point& p);

// A box aligned with the axes, of finite corners.
struct Box {
  double low[3];
  double high[3];
};

// Points one array per axis: the ones that a box's queries must look at.
// The arrays only grow (filling them costs no clearing); the first
// `count` entries are the points.
struct PointColumns {
  std::vector<double> x, y, z;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  void clear() { count = 0; }
  // Room for `n` points in all.
  void reserve(std::size_t n) {
    if (x.size() >= n) return;
    x.resize(2 * n);
    y.resize(2 * n);
    z.resize(2 * n);
  }
};

// Points as above with their places in the set a tree was built from (as
// doubles, so that four lanes compare them beside the distances; every
// place is below 2^32, exact in a double).
struct PlacedPointColumns : PointColumns {
  std::vector<double> place;
};

// A lower bound of the computed squared distance from every point of `box`
// to `p`: the same expression over the rounded gaps to the box's faces, by
// the reasoning of the box bounds below (rounding is monotone, and a
// rounded difference keeps its magnitude when its operands swap).
double box_point_bound(const Box& box, double px, double py, double pz);

class NearestTree {
 public:
  // A leaf number that names no leaf.
  static constexpr std::uint32_t no_leaf = 0xFFFFFFFFu;

  NearestTree() = default;
  // Built on up to `threads` threads; the tree does not depend on their number.
  NearestTree(std::span<const Point> points, int threads);

  bool empty() const { return nodes_.empty(); }

  // The smallest computed squared distance from `p` (finite coordinates) to
  // a point that is below `cap`, or `cap` when there is none (+inf: the
  // nearest of all). `leaf`, when it names one, is
  // measured first (a query near the last one usually has its nearest point
  // in the same leaf, and starting from it prunes from the root on); on
  // return it names the leaf that gave the value (unchanged when none did).
  double nearest_d2(const Point& p, std::uint32_t& leaf,
                    double cap = std::numeric_limits<double>::infinity()) const;

  // A point at the smallest computed squared distance from `p` (finite
  // coordinates) in `nearest`, when that distance is below `cap`; `leaf` as
  // for nearest_d2. False when no point is below `cap`.
  bool nearest_point(const Point& p, std::uint32_t& leaf, double cap, Point& nearest) const;

  // Every point whose box_point_bound from `box` is at most `bound`, in
  // `out` (emptied first): so every point whose computed squared distance
  // from a query inside the box is at most `bound`. False, with `out`
  // holding part of them, once more than `limit` are found.
  bool gather(const Box& box, double bound, std::size_t limit, PointColumns& out) const;

  // The smaller of `best` and the smallest computed squared distance from
  // `p` to the points of `points`.
  double minimum_d2(const PointColumns& points, const Point& p, double best) const;

  // gather, each point with its place (its index in the span the tree was
  // built from).
  bool gather_placed(const Box& box, double bound, std::size_t limit,
                     PlacedPointColumns& out) const;

  // The first of the nearest: of `points` and the pair (best, place), the
  // one of least computed squared distance from `p` and, of equally near
  // ones, least place, in `best` and `place`. The least of the pairs in
  // that order does not depend on the order in which they are taken.
  void first_nearest(const PlacedPointColumns& points, const Point& p, double& best,
                     std::uint32_t& place) const;

  // The least computed squared distance from `p` (finite coordinates) to a
  // point, when it is below `cap`, in `best`, and the least place among the
  // points at it in `place`; `leaf` as for nearest_d2, `scratch` room for
  // the equally near ones. False when no point is below `cap`.
  bool nearest_place(const Point& p, std::uint32_t& leaf, double cap, double& best,
                     std::uint32_t& place, PlacedPointColumns& scratch) const;

 private:
  // What the walk reads of every node it meets, in one cache line.
  struct alignas(64) Node {
    double low[3];
    double high[3];
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t right;  // the right child; the left one follows the node; 0 for a leaf
  };

  // A point and its index in the span the tree is built from.
  struct Placed {
    Point p;
    std::uint32_t place;
  };

  void build(std::span<Placed> points, std::uint32_t begin, std::uint32_t index, int beside);
  // A node's frame: its origin, three orthonormal axes, and the points'
  // extents along them (widened by the rounding of their computation).
  struct Frame {
    double origin[3];
    double axis[3][3];
    double extent_low[3];
    double extent_high[3];
  };

  static double box_bound(const Node& node, const Point& p);

  static double frame_bound(const Frame& frame, const Point& p);
  static Frame frame_of(const Node& node, std::span<const Placed> points);
  template <bool placed, class Columns>
  bool gather_into(const Box& box, double bound, std::size_t limit, Columns& out) const;
  double leaf_d2(const Node& node, const Point& p, double best) const;

  // Whether leaves are measured four points at a time (where the processor can).
  bool wide_ = false;
  std::vector<Node> nodes_;
  std::vector<Frame> frames_;  // by node
  // The points in leaf order, one array per axis.
  std::vector<double> x_, y_, z_;
  std::vector<std::uint32_t> place_;
};

}  // namespace vof::distance
