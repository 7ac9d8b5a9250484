#include "gapfinder/nearest_block_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VOF_LEAF_AVX 1
#endif

namespace vof::gapfinder {
namespace {

// Leaves small enough that their box still prunes, large enough that the
// member loop dominates the walk.
constexpr std::uint32_t leaf_size = 16;

bool is_finite(const TableRow& row) {
  return std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z);
}

double coordinate(const MemberPoint& p, int axis) {
  return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

// The rounded difference from `v` to the nearer face of [low, high], 0 inside:
// v - low below the box, v - high above it, v - v = +0 inside (v is finite).
// Written as a clamp, which compiles to min and max: which side a row lies
// on is hard to predict, and a branch on it was mispredicted often.
double gap(double v, double low, double high) { return v - std::min(std::max(v, low), high); }

#if defined(VOF_LEAF_AVX)
// The members [i, end) of a leaf four at a time where the processor has the
// wider registers: each lane computes squared_distance's expression (no
// fused operations: only separate multiplies and adds are written), and
// min_pd(d2, lanes) is "d2 < lanes ? d2 : lanes", the replacement rule. The
// lanes never hold NaN or -0, so they are joined in any order. Returns the
// lowered `b` and leaves `i` after the members taken.
__attribute__((target("avx"))) double leaf_minimum_wide(const double* x, const double* y,
                                                        const double* z, std::uint32_t& i,
                                                        std::uint32_t end, const MemberPoint& p,
                                                        double b) {
  const __m256d px = _mm256_set1_pd(p.x), py = _mm256_set1_pd(p.y), pz = _mm256_set1_pd(p.z);
  __m256d lanes = _mm256_set1_pd(b);
  for (; i + 4 <= end; i += 4) {
    const __m256d dx = _mm256_sub_pd(px, _mm256_loadu_pd(x + i));
    const __m256d dy = _mm256_sub_pd(py, _mm256_loadu_pd(y + i));
    const __m256d dz = _mm256_sub_pd(pz, _mm256_loadu_pd(z + i));
    const __m256d d2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                     _mm256_mul_pd(dz, dz));
    lanes = _mm256_min_pd(d2, lanes);
  }
  double lane[4];
  _mm256_storeu_pd(lane, lanes);
  for (const double v : lane) b = b > v ? v : b;
  return b;
}

bool has_wide_registers() { return __builtin_cpu_supports("avx") != 0; }
#else
bool has_wide_registers() { return false; }
#endif

}  // namespace

BlockTree::BlockTree(std::span<const TableRow> rows, const BandIndex& index,
                     std::int64_t first_band, std::int64_t end_band)
    : first_band_(first_band), wide_(has_wide_registers()) {
  for (std::int64_t b = first_band; b < end_band; ++b) {
    for (const std::uint32_t m : index.band(b)) {
      if (!is_finite(rows[m])) continue;
      members_.push_back(
          {{rows[m].x, rows[m].y, rows[m].z}, static_cast<std::uint32_t>(b - first_band)});
    }
  }
  if (members_.empty()) return;
  nodes_.reserve(4 * (members_.size() / leaf_size + 1));
  build(0, static_cast<std::uint32_t>(members_.size()));
  link_child_boxes();
  for (const Member& m : members_) {
    member_x_.push_back(m.point.x);
    member_y_.push_back(m.point.y);
    member_z_.push_back(m.point.z);
  }
}

void BlockTree::link_child_boxes() {
  child_boxes_.assign(nodes_.size(), ChildBoxes{});
  for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].right == 0) continue;
    const Node* children[2] = {&nodes_[i + 1], &nodes_[nodes_[i].right]};
    ChildBoxes& boxes = child_boxes_[i];
    for (int c = 0; c < 2; ++c) {
      boxes.low_x[c] = children[c]->low.x;
      boxes.low_y[c] = children[c]->low.y;
      boxes.low_z[c] = children[c]->low.z;
      boxes.high_x[c] = children[c]->high.x;
      boxes.high_y[c] = children[c]->high.y;
      boxes.high_z[c] = children[c]->high.z;
    }
  }
}

// Each lane is box_bound's expression for one child: the gap is v less v
// clamped to the box (max, then min), its square, and the sums in the same
// order. Where v equals a face, max may keep the face's zero rather than v's,
// giving a gap of -0 for +0; the square is +0 either way.
void BlockTree::child_bounds(std::uint32_t index, const MemberPoint& p, double bounds[2]) const {
  const ChildBoxes& b = child_boxes_[index];
#if defined(__SSE2__)
  const auto gap = [](double v, const double* low, const double* high) {
    const __m128d value = _mm_set1_pd(v);
    const __m128d clamped = _mm_min_pd(_mm_max_pd(value, _mm_loadu_pd(low)), _mm_loadu_pd(high));
    return _mm_sub_pd(value, clamped);
  };
  const __m128d gx = gap(p.x, b.low_x, b.high_x);
  const __m128d gy = gap(p.y, b.low_y, b.high_y);
  const __m128d gz = gap(p.z, b.low_z, b.high_z);
  const __m128d sum =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(gx, gx), _mm_mul_pd(gy, gy)), _mm_mul_pd(gz, gz));
  _mm_storeu_pd(bounds, sum);
#else
  for (int c = 0; c < 2; ++c) {
    const double gx = gap(p.x, b.low_x[c], b.high_x[c]);
    const double gy = gap(p.y, b.low_y[c], b.high_y[c]);
    const double gz = gap(p.z, b.low_z[c], b.high_z[c]);
    bounds[c] = ((gx * gx) + (gy * gy)) + (gz * gz);
  }
#endif
}

std::uint32_t BlockTree::build(std::uint32_t begin, std::uint32_t end) {
  const auto self = static_cast<std::uint32_t>(nodes_.size());
  const Member& first = members_[begin];
  Node node{first.point, first.point, begin, end, 0, first.band, first.band};
  for (std::uint32_t i = begin + 1; i < end; ++i) {
    const MemberPoint& p = members_[i].point;
    node.low = {std::min(node.low.x, p.x), std::min(node.low.y, p.y), std::min(node.low.z, p.z)};
    node.high = {std::max(node.high.x, p.x), std::max(node.high.y, p.y),
                 std::max(node.high.z, p.z)};
    node.band_low = std::min(node.band_low, members_[i].band);
    node.band_high = std::max(node.band_high, members_[i].band);
  }
  nodes_.push_back(node);
  if (end - begin <= leaf_size) return self;

  // Split at the median of the widest side.
  const double extent[3] = {node.high.x - node.low.x, node.high.y - node.low.y,
                            node.high.z - node.low.z};
  const int axis = static_cast<int>(std::max_element(extent, extent + 3) - extent);
  const std::uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(members_.begin() + begin, members_.begin() + middle, members_.begin() + end,
                   [axis](const Member& a, const Member& b) {
                     return coordinate(a.point, axis) < coordinate(b.point, axis);
                   });
  build(begin, middle);
  const std::uint32_t right = build(middle, end);
  nodes_[self].right = right;
  return self;
}

double BlockTree::box_bound(const Node& node, const MemberPoint& p) {
  const double gx = gap(p.x, node.low.x, node.high.x);
  const double gy = gap(p.y, node.low.y, node.high.y);
  const double gz = gap(p.z, node.low.z, node.high.z);
  return ((gx * gx) + (gy * gy)) + (gz * gz);
}

bool BlockTree::misses(std::int64_t first_band, std::int64_t last_band) const {
  return nodes_.empty() || last_band < first_band_ ||
         first_band > first_band_ + static_cast<std::int64_t>(nodes_[0].band_high);
}

BlockTree::Query BlockTree::query(const MemberPoint& p, std::int64_t first_band,
                                  std::int64_t last_band) const {
  // Clamped to the block, so the relative numbers fit.
  const std::int64_t block_last = first_band_ + static_cast<std::int64_t>(nodes_[0].band_high);
  const std::int64_t low = std::max(first_band, first_band_);
  const std::int64_t high = std::min(last_band, block_last);
  return Query{p, static_cast<std::uint32_t>(low - first_band_),
               static_cast<std::uint32_t>(high - first_band_), no_leaf};
}

void BlockTree::search(const MemberPoint& p, std::int64_t first_band, std::int64_t last_band,
                       double& best, std::uint32_t& winner_leaf,
                       std::uint32_t measured_leaf) const {
  if (misses(first_band, last_band)) return;
  Query q = query(p, first_band, last_band);
  q.measured_leaf = measured_leaf;
  if (!outside(nodes_[0], q) && box_bound(nodes_[0], p) < best)
    search_node(0, q, best, winner_leaf);
}

void BlockTree::search_covered(const MemberPoint& p, double& best, std::uint32_t& winner_leaf,
                               std::uint32_t measured_leaf) const {
  const Query q{p, 0, nodes_[0].band_high, measured_leaf};
  if (box_bound(nodes_[0], p) < best) walk<true>(0, q, best, winner_leaf);
}

void BlockTree::search_leaf_covered(const MemberPoint& p, std::uint32_t leaf, double& best) const {
  search_leaf(leaf, Query{p, 0, nodes_[0].band_high, no_leaf}, best);
}

void BlockTree::search_leaf(const MemberPoint& p, std::uint32_t leaf, std::int64_t first_band,
                            std::int64_t last_band, double& best) const {
  if (misses(first_band, last_band)) return;
  search_leaf(leaf, query(p, first_band, last_band), best);
}

void BlockTree::search_leaf(std::uint32_t leaf, const Query& q, double& best) const {
  const Node& node = nodes_[leaf];
  double b = best;
  // "best > d2 ? d2 : best" is the replacement rule itself (a NaN d2
  // compares false and keeps best), written so that it needs no branch.
  if (inside(node, q)) {
    std::uint32_t i = node.begin;
#if defined(VOF_LEAF_AVX)
    if (wide_) {
      b = leaf_minimum_wide(member_x_.data(), member_y_.data(), member_z_.data(), i, node.end, q.p,
                            b);
    }
#endif
#if defined(__SSE2__)
    // Two members per step, each lane computing squared_distance's
    // expression; min_pd(d2, b) is "d2 < b ? d2 : b", the rule above. The
    // smallest of a set does not depend on the order it is taken in (no
    // squared distance is -0, and a NaN never replaces), so the lanes are
    // joined at the end.
    const __m128d px = _mm_set1_pd(q.p.x), py = _mm_set1_pd(q.p.y), pz = _mm_set1_pd(q.p.z);
    __m128d lanes = _mm_set1_pd(b);
    for (; i + 2 <= node.end; i += 2) {
      const __m128d dx = _mm_sub_pd(px, _mm_loadu_pd(&member_x_[i]));
      const __m128d dy = _mm_sub_pd(py, _mm_loadu_pd(&member_y_[i]));
      const __m128d dz = _mm_sub_pd(pz, _mm_loadu_pd(&member_z_[i]));
      const __m128d d2 =
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
      lanes = _mm_min_pd(d2, lanes);
    }
    double lane[2];
    _mm_storeu_pd(lane, lanes);
    b = lane[0] > lane[1] ? lane[1] : lane[0];
#endif
    for (; i < node.end; ++i) {
      const double d2 = squared_distance(q.p, members_[i].point);
      b = b > d2 ? d2 : b;
    }
  } else {
    for (std::uint32_t i = node.begin; i < node.end; ++i) {
      if (members_[i].band < q.band_low || members_[i].band > q.band_high) continue;
      const double d2 = squared_distance(q.p, members_[i].point);
      b = b > d2 ? d2 : b;
    }
  }
  best = b;
}

// The walk from `index` down, nearer child first so that the farther one is
// more often pruned, with the farther children waiting on a stack beside
// their bounds (checked again when their turn comes, against the best by
// then). With `whole` the window holds every band of the tree, and no band
// is checked; otherwise children with no band of the window are skipped.
template <bool whole>
void BlockTree::walk(std::uint32_t index, const Query& q, double& best,
                     std::uint32_t& winner_leaf) const {
  struct Waiting {
    std::uint32_t node;
    double bound;
  };
  // A path holds one waiting child per level; the trees are balanced, so
  // 64 levels are far more than 2^32 members need.
  Waiting waiting[64];
  int waiting_count = 0;
  const double inf = std::numeric_limits<double>::infinity();
  for (;;) {
    const Node& node = nodes_[index];
    if (node.right == 0) {
      if (index != q.measured_leaf) {
        const double before = best;
        search_leaf(index, q, best);
        if (best != before) winner_leaf = index;
      }
    } else {
      std::uint32_t first = index + 1;
      std::uint32_t second = node.right;
      double bounds[2];
      child_bounds(index, q.p, bounds);
      double first_bound = bounds[0];
      double second_bound = bounds[1];
      if (!whole) {
        if (outside(nodes_[first], q)) first_bound = inf;
        if (outside(nodes_[second], q)) second_bound = inf;
      }
      if (second_bound < first_bound) {
        std::swap(first, second);
        std::swap(first_bound, second_bound);
      }
      if (first_bound < best) {
        if (second_bound < best) waiting[waiting_count++] = {second, second_bound};
        index = first;
        continue;
      }
    }
    // The next waiting child that can still hold a smaller value.
    for (;;) {
      if (waiting_count == 0) return;
      const Waiting w = waiting[--waiting_count];
      if (w.bound < best) {
        index = w.node;
        break;
      }
    }
  }
}

void BlockTree::search_node(std::uint32_t index, const Query& q, double& best,
                            std::uint32_t& winner_leaf) const {
  if (q.band_low == 0 && q.band_high == nodes_[0].band_high) {
    walk<true>(index, q, best, winner_leaf);
  } else {
    walk<false>(index, q, best, winner_leaf);
  }
}

}  // namespace vof::gapfinder
