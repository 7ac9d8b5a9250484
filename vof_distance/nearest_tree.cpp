#include "vof_distance/nearest_tree.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VOF_LEAF_LANES 1
#endif

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/threads.h"

namespace vof::distance {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Points per leaf: measuring a leaf's points in one loop costs less than
// the bounds of the nodes that smaller leaves would add (64 was the
// fastest of 8 to 256 on the benchmark's field of 10^7 rows).
constexpr std::size_t leaf_points = 64;

double coordinate(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// The rounded gap from q to [low, high]; 0 inside. (Written as a clamp,
// without branches, the walk took a quarter longer.)
double gap(double q, double low, double high) {
  if (q < low) return low - q;
  if (q > high) return q - high;
  return 0.0;
}

// The rounding of a frame coordinate, a . (q - origin), is less than
// 4 units of 2^-53 times |q - origin|_1 (the three differences, the
// products and the two sums, each axis component at most 1); the extents
// and the query's coordinate are each moved outward by this share of it.
constexpr double frame_margin = 1e-14;
// A point's computed squared distance is at least (1 - 6 * 2^-53) times
// its exact one, less what underflow can take (a few subnormal units); the
// frame's axes are orthonormal to a few units of 2^-53, which changes the
// length of a vector by less. Both are far inside these.
constexpr double frame_shrink = 1.0 - 1e-13;
constexpr double frame_floor = 1e-300;

double l1(double a, double b, double c) { return std::abs(a) + std::abs(b) + std::abs(c); }

// The eigenvectors of the symmetric 3 x 3 matrix `m` (rows of `vectors`),
// by Jacobi rotations, in descending order of eigenvalue.
void eigenvectors(double m[3][3], double vectors[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) vectors[i][j] = i == j ? 1.0 : 0.0;
  }
  for (int sweep = 0; sweep < 32; ++sweep) {
    const double off = std::abs(m[0][1]) + std::abs(m[0][2]) + std::abs(m[1][2]);
    if (!(off > 1e-300)) break;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2 * m[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double sn = t * c;
        for (int k = 0; k < 3; ++k) {
          const double a = m[k][p], b = m[k][q];
          m[k][p] = c * a - sn * b;
          m[k][q] = sn * a + c * b;
        }
        for (int k = 0; k < 3; ++k) {
          const double a = m[p][k], b = m[q][k];
          m[p][k] = c * a - sn * b;
          m[q][k] = sn * a + c * b;
        }
        for (int k = 0; k < 3; ++k) {
          const double a = vectors[p][k], b = vectors[q][k];
          vectors[p][k] = c * a - sn * b;
          vectors[q][k] = sn * a + c * b;
        }
      }
    }
  }
  // Descending eigenvalue.
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int a, int b) { return m[a][a] > m[b][b]; });
  double sorted[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) sorted[i][k] = vectors[order[i]][k];
  }
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) vectors[i][k] = sorted[i][k];
  }
}

// Makes the rows of `a` orthonormal again (Gram-Schmidt, twice), keeping
// the first one's direction; a degenerate set gives the coordinate axes.
void orthonormalise(double a[3][3]) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < i; ++j) {
        const double d = a[i][0] * a[j][0] + a[i][1] * a[j][1] + a[i][2] * a[j][2];
        for (int k = 0; k < 3; ++k) a[i][k] -= d * a[j][k];
      }
      const double n = std::sqrt(a[i][0] * a[i][0] + a[i][1] * a[i][1] + a[i][2] * a[i][2]);
      if (!(n > 0.5) || !std::isfinite(n)) {
        for (int r = 0; r < 3; ++r) {
          for (int k = 0; k < 3; ++k) a[r][k] = r == k ? 1.0 : 0.0;
        }
        return;
      }
      for (int k = 0; k < 3; ++k) a[i][k] /= n;
    }
  }
}

}  // namespace

namespace {

#if defined(VOF_LEAF_LANES)
// The points [i, end) of a leaf eight at a time, in two sets of four lanes,
// where the processor has them: each lane computes squared_distance's
// expression (separate products and sums, no fused operations), and the
// minimum of the values does not depend on the order in which they are
// taken (none is NaN: points and query are finite; a square is never -0).
// Returns the lowered `best` and leaves `i` after the points taken.
__attribute__((target("avx"))) double leaf_minimum_wide(const double* x, const double* y,
                                                        const double* z, std::uint32_t& i,
                                                        std::uint32_t end, const Point& p,
                                                        double best) {
  const __m256d px = _mm256_set1_pd(p.x), py = _mm256_set1_pd(p.y), pz = _mm256_set1_pd(p.z);
  __m256d low[2] = {_mm256_set1_pd(best), _mm256_set1_pd(best)};
  for (; i + 8 <= end; i += 8) {
    for (int half = 0; half < 2; ++half) {
      const std::uint32_t k = i + 4 * static_cast<std::uint32_t>(half);
      const __m256d dx = _mm256_sub_pd(px, _mm256_loadu_pd(x + k));
      const __m256d dy = _mm256_sub_pd(py, _mm256_loadu_pd(y + k));
      const __m256d dz = _mm256_sub_pd(pz, _mm256_loadu_pd(z + k));
      const __m256d d2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                       _mm256_mul_pd(dz, dz));
      low[half] = _mm256_min_pd(d2, low[half]);
    }
  }
  double lane[4];
  _mm256_storeu_pd(lane, _mm256_min_pd(low[0], low[1]));
  for (const double v : lane) best = best > v ? v : best;
  return best;
}

bool has_wide_lanes() { return __builtin_cpu_supports("avx") != 0; }
#else
bool has_wide_lanes() { return false; }
#endif

#if defined(VOF_LEAF_LANES)
// The least place of the points [i, end) whose computed squared distance
// from p (as leaf_minimum_wide computes it) is `d2`, four at a time, or
// `best_place` when that is less; leaves `i` after the points taken. Few
// points are at the least distance: the lanes only test for one.
__attribute__((target("avx"))) void first_place_wide(const PlacedPointColumns& points,
                                                     std::uint32_t& i, std::uint32_t end,
                                                     const Point& p, double d2,
                                                     double& best_place) {
  const __m256d px = _mm256_set1_pd(p.x), py = _mm256_set1_pd(p.y), pz = _mm256_set1_pd(p.z);
  const __m256d target = _mm256_set1_pd(d2);
  const double* x = points.x.data();
  const double* y = points.y.data();
  const double* z = points.z.data();
  for (; i + 4 <= end; i += 4) {
    const __m256d dx = _mm256_sub_pd(px, _mm256_loadu_pd(x + i));
    const __m256d dy = _mm256_sub_pd(py, _mm256_loadu_pd(y + i));
    const __m256d dz = _mm256_sub_pd(pz, _mm256_loadu_pd(z + i));
    const __m256d d = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                    _mm256_mul_pd(dz, dz));
    const int at = _mm256_movemask_pd(_mm256_cmp_pd(d, target, _CMP_EQ_OQ));
    if (at == 0) continue;
    for (int l = 0; l < 4; ++l) {
      if ((at >> l) & 1)
        best_place = std::min(best_place, points.place[i + static_cast<std::uint32_t>(l)]);
    }
  }
}

// The points of the eights [0, eights) of `points`, as leaf_minimum_wide
// takes them, with each eight's least values lane by lane (the lesser of
// the lane's two points' squared distances) kept in `kept`, four to an
// eight: the lowered `best`.
__attribute__((target("avx"))) double eights_minimum(const PlacedPointColumns& points,
                                                     std::uint32_t eights, const Point& p,
                                                     double best, double* kept) {
  const __m256d px = _mm256_set1_pd(p.x), py = _mm256_set1_pd(p.y), pz = _mm256_set1_pd(p.z);
  __m256d low = _mm256_set1_pd(best);
  const double* x = points.x.data();
  const double* y = points.y.data();
  const double* z = points.z.data();
  for (std::uint32_t e = 0; e < eights; ++e) {
    __m256d d2[2];
    for (int half = 0; half < 2; ++half) {
      const std::uint32_t k = 8 * e + 4 * static_cast<std::uint32_t>(half);
      const __m256d dx = _mm256_sub_pd(px, _mm256_loadu_pd(x + k));
      const __m256d dy = _mm256_sub_pd(py, _mm256_loadu_pd(y + k));
      const __m256d dz = _mm256_sub_pd(pz, _mm256_loadu_pd(z + k));
      d2[half] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                               _mm256_mul_pd(dz, dz));
    }
    const __m256d least = _mm256_min_pd(d2[0], d2[1]);
    _mm256_storeu_pd(kept + 4 * e, least);
    low = _mm256_min_pd(least, low);
  }
  double lane[4];
  _mm256_storeu_pd(lane, low);
  for (const double v : lane) best = best > v ? v : best;
  return best;
}

// The least place of the points of the eights [0, eights) at the squared
// distance `d2` (the least of all), or `best_place` when that is less:
// only the eights one of whose kept values equals d2 hold such a point (a
// kept value is one of its lane's distances, and none is below d2).
__attribute__((target("avx"))) void eights_first_place(const PlacedPointColumns& points,
                                                       std::uint32_t eights, const Point& p,
                                                       double d2, const double* kept,
                                                       double& best_place) {
  const __m256d target = _mm256_set1_pd(d2);
  for (std::uint32_t e = 0; e < eights; ++e) {
    const __m256d least = _mm256_loadu_pd(kept + 4 * e);
    if (_mm256_movemask_pd(_mm256_cmp_pd(least, target, _CMP_EQ_OQ)) == 0) continue;
    for (std::uint32_t k = 8 * e; k < 8 * e + 8; ++k) {
      if (squared_distance(p, points.x[k], points.y[k], points.z[k]) == d2) {
        best_place = std::min(best_place, points.place[k]);
      }
    }
  }
}
#endif

}  // namespace

double nearest_d2_plain(std::span<const Point> points, const Point& p) {
  double best = infinity;
  for (const Point& m : points) {
    const double d2 = squared_distance(p, m.x, m.y, m.z);
    if (best > d2) best = d2;
  }
  return best;
}

namespace {

// Nodes of the subtree of `n` points: its shape depends on `n` alone (the
// left child takes n / 2 points), so every node's place is known before
// the points are split and the subtrees can be built side by side.
std::uint32_t node_count(std::size_t n) {
  if (n <= leaf_points) return 1;
  return 1 + node_count(n / 2) + node_count(n - n / 2);
}

// Subtrees at most this deep below the root are built beside each other.
constexpr int parallel_depth = 4;

}  // namespace

NearestTree::NearestTree(std::span<const Point> points, int threads) : wide_(has_wide_lanes()) {
  std::vector<Placed> finite;
  finite.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
      finite.push_back({p, static_cast<std::uint32_t>(i)});
    }
  }
  if (finite.empty()) return;
  nodes_.resize(node_count(finite.size()));
  frames_.resize(nodes_.size());
  build(finite, 0, 0, threads > 1 ? parallel_depth : 0);
  x_.resize(finite.size());
  y_.resize(finite.size());
  z_.resize(finite.size());
  place_.resize(finite.size());
  for (std::size_t i = 0; i < finite.size(); ++i) {
    x_[i] = finite[i].p.x;
    y_[i] = finite[i].p.y;
    z_[i] = finite[i].p.z;
    place_[i] = finite[i].place;
  }
}

// Builds node `index` over points[0, n) (which stand at `begin` of the
// whole set) and its subtree, splitting at the median of the widest axis;
// the two subtrees on threads of their own while `beside` > 0.
void NearestTree::build(std::span<Placed> points, std::uint32_t begin, std::uint32_t index,
                        int beside) {
  Node node{};
  node.begin = begin;
  node.end = begin + static_cast<std::uint32_t>(points.size());
  for (int a = 0; a < 3; ++a) {
    node.low[a] = infinity;
    node.high[a] = -infinity;
  }
  for (const Placed& q : points) {
    for (int a = 0; a < 3; ++a) {
      node.low[a] = std::min(node.low[a], coordinate(q.p, a));
      node.high[a] = std::max(node.high[a], coordinate(q.p, a));
    }
  }
  frames_[index] = frame_of(node, points);
  if (points.size() > leaf_points) {
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis]) axis = a;
    }
    const std::size_t half = points.size() / 2;
    std::nth_element(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(half),
                     points.end(), [axis](const Placed& a, const Placed& b) {
                       return coordinate(a.p, axis) < coordinate(b.p, axis);
                     });
    node.right = index + 1 + node_count(half);
    run_beside(
        beside > 0, [&] { build(points.first(half), begin, index + 1, beside - 1); },
        [&] {
          build(points.subspan(half), begin + static_cast<std::uint32_t>(half), node.right,
                beside - 1);
        });
  }
  nodes_[index] = node;
}

[[gnu::always_inline]] inline double NearestTree::box_bound(const Node& node, const Point& p) {
  const double gx = gap(p.x, node.low[0], node.high[0]);
  const double gy = gap(p.y, node.low[1], node.high[1]);
  const double gz = gap(p.z, node.low[2], node.high[2]);
  return ((gx * gx) + (gy * gy)) + (gz * gz);
}

NearestTree::Frame NearestTree::frame_of(const Node& node, std::span<const Placed> points) {
  Frame frame{};
  // The origin: the box's centre, which every point lies near.
  for (int a = 0; a < 3; ++a) frame.origin[a] = node.low[a] / 2 + node.high[a] / 2;
  double covariance[3][3] = {};
  for (const Placed& q : points) {
    const Point& p = q.p;
    const double d[3] = {p.x - frame.origin[0], p.y - frame.origin[1], p.z - frame.origin[2]};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) covariance[i][j] += d[i] * d[j];
    }
  }
  eigenvectors(covariance, frame.axis);
  orthonormalise(frame.axis);
  for (int a = 0; a < 3; ++a) {
    frame.extent_low[a] = infinity;
    frame.extent_high[a] = -infinity;
  }
  for (const Placed& q : points) {
    const Point& p = q.p;
    const double d[3] = {p.x - frame.origin[0], p.y - frame.origin[1], p.z - frame.origin[2]};
    const double margin = frame_margin * l1(d[0], d[1], d[2]);
    for (int a = 0; a < 3; ++a) {
      const double u = frame.axis[a][0] * d[0] + frame.axis[a][1] * d[1] + frame.axis[a][2] * d[2];
      frame.extent_low[a] = std::min(frame.extent_low[a], u - margin);
      frame.extent_high[a] = std::max(frame.extent_high[a], u + margin);
    }
  }
  return frame;
}

// A lower bound of every point's computed squared distance from p: the
// squared gaps to the extents along the frame's axes, each gap shortened by
// the rounding of the query's frame coordinate, the sum then lowered by
// the rounding of a point's squared distance. NaN (from an overflow) when
// it says nothing.
[[gnu::always_inline]] inline double NearestTree::frame_bound(const Frame& frame, const Point& p) {
  const double d[3] = {p.x - frame.origin[0], p.y - frame.origin[1], p.z - frame.origin[2]};
  const double margin = frame_margin * l1(d[0], d[1], d[2]);
  double g[3];
  for (int a = 0; a < 3; ++a) {
    const double u = frame.axis[a][0] * d[0] + frame.axis[a][1] * d[1] + frame.axis[a][2] * d[2];
    const double gap_a = gap(u, frame.extent_low[a], frame.extent_high[a]) - margin;
    g[a] = gap_a > 0.0 ? gap_a : 0.0;
    if (std::isnan(gap_a)) return 0.0;
  }
  return (((g[0] * g[0]) + (g[1] * g[1])) + (g[2] * g[2])) * frame_shrink - frame_floor;
}

double NearestTree::leaf_d2(const Node& node, const Point& p, double best) const {
  std::uint32_t i = node.begin;
  const std::uint32_t end = node.end;
#if defined(VOF_LEAF_LANES)
  if (wide_) best = leaf_minimum_wide(x_.data(), y_.data(), z_.data(), i, end, p, best);
#endif
  for (; i < end; ++i) {
    const double d2 = squared_distance(p, x_[i], y_[i], z_[i]);
    best = d2 < best ? d2 : best;
  }
  return best;
}

double box_point_bound(const Box& box, double px, double py, double pz) {
  const double gx = gap(px, box.low[0], box.high[0]);
  const double gy = gap(py, box.low[1], box.high[1]);
  const double gz = gap(pz, box.low[2], box.high[2]);
  return ((gx * gx) + (gy * gy)) + (gz * gz);
}

namespace {

// The rounded gap between [low, high] and [box_low, box_high]; 0 where
// they overlap. No point of the one and query of the other are nearer
// along the axis, after rounding too.
double interval_gap(double low, double high, double box_low, double box_high) {
  if (high < box_low) return box_low - high;
  if (low > box_high) return low - box_high;
  return 0.0;
}

}  // namespace

namespace {

// box_point_bound's value (up to the sign of a zero gap) without branches:
// the larger of the two signed gaps is the gap when the point is outside,
// and not positive inside.
double flat_gap(double q, double low, double high) {
  return std::max(std::max(low - q, q - high), 0.0);
}

double flat_box_point_bound(const double low[3], const double high[3], double x, double y,
                            double z) {
  const double gx = flat_gap(x, low[0], high[0]);
  const double gy = flat_gap(y, low[1], high[1]);
  const double gz = flat_gap(z, low[2], high[2]);
  return ((gx * gx) + (gy * gy)) + (gz * gz);
}

}  // namespace

bool NearestTree::nearest_point(const Point& p, std::uint32_t& leaf, double cap,
                                Point& nearest) const {
  const double best = nearest_d2(p, leaf, cap);
  if (!(best < cap)) return false;
  const Node& node = nodes_[leaf];
  for (std::uint32_t i = node.begin; i < node.end; ++i) {
    if (squared_distance(p, x_[i], y_[i], z_[i]) == best) {
      nearest = {x_[i], y_[i], z_[i]};
      return true;
    }
  }
  nearest = {x_[node.begin], y_[node.begin], z_[node.begin]};  // unreachable: the leaf gave `best`
  return true;
}

template <bool placed, class Columns>
bool NearestTree::gather_into(const Box& box, double bound, std::size_t limit, Columns& out) const {
  out.clear();
  const double low[3] = {box.low[0], box.low[1], box.low[2]};
  const double high[3] = {box.high[0], box.high[1], box.high[2]};
  if (nodes_.empty()) return true;
  const auto node_bound = [&](const Node& node) {
    const double gx = interval_gap(node.low[0], node.high[0], box.low[0], box.high[0]);
    const double gy = interval_gap(node.low[1], node.high[1], box.low[1], box.high[1]);
    const double gz = interval_gap(node.low[2], node.high[2], box.low[2], box.high[2]);
    return ((gx * gx) + (gy * gy)) + (gz * gz);
  };
  std::uint32_t stack[96];
  int depth = 0;
  if (node_bound(nodes_[0]) <= bound) stack[depth++] = 0;
  while (depth > 0) {
    const Node& node = nodes_[stack[--depth]];
    if (node.right == 0) {
      // Without branches: whether a point is kept is seldom foreseeable.
      std::size_t kept = out.count;
      out.reserve(kept + (node.end - node.begin));
      if constexpr (placed) {
        if (out.place.size() < out.x.size()) out.place.resize(out.x.size());
      }
      for (std::uint32_t i = node.begin; i < node.end; ++i) {
        const double x = x_[i], y = y_[i], z = z_[i];
        out.x[kept] = x;
        out.y[kept] = y;
        out.z[kept] = z;
        if constexpr (placed) out.place[kept] = place_[i];
        kept += flat_box_point_bound(low, high, x, y, z) <= bound;
      }
      out.count = kept;
      if (kept > limit) return false;
      continue;
    }
    const std::uint32_t left = static_cast<std::uint32_t>(&node - nodes_.data()) + 1;
    if (node_bound(nodes_[node.right]) <= bound) stack[depth++] = node.right;
    if (node_bound(nodes_[left]) <= bound) stack[depth++] = left;
  }
  return true;
}

bool NearestTree::gather(const Box& box, double bound, std::size_t limit, PointColumns& out) const {
  return gather_into<false>(box, bound, limit, out);
}

bool NearestTree::gather_placed(const Box& box, double bound, std::size_t limit,
                                PlacedPointColumns& out) const {
  return gather_into<true>(box, bound, limit, out);
}

double NearestTree::minimum_d2(const PointColumns& points, const Point& p, double best) const {
  std::uint32_t i = 0;
  const auto end = static_cast<std::uint32_t>(points.size());
#if defined(VOF_LEAF_LANES)
  if (wide_) {
    best = leaf_minimum_wide(points.x.data(), points.y.data(), points.z.data(), i, end, p, best);
  }
#endif
  for (; i < end; ++i) {
    const double d2 = squared_distance(p, points.x[i], points.y[i], points.z[i]);
    best = d2 < best ? d2 : best;
  }
  return best;
}

void NearestTree::first_nearest(const PlacedPointColumns& points, const Point& p, double& best,
                                std::uint32_t& place) const {
  // The least distance first, then the least place among the points at it
  // (when that distance is still the one given, its place competes too).
  const double start = best;
  const auto end = static_cast<std::uint32_t>(points.size());
  std::uint32_t i = 0;
#if defined(VOF_LEAF_LANES)
  // The first look keeps the least values of each eight of the first
  // points, so that the second looks again only at the eights that hold
  // the least distance; points past them are looked at twice in full.
  constexpr std::uint32_t kept_eights = 512;
  double kept[4 * kept_eights];
  const std::uint32_t eights = wide_ ? std::min(end / 8, kept_eights) : 0;
  if (eights > 0) best = eights_minimum(points, eights, p, best, kept);
  i = 8 * eights;
  if (wide_)
    best = leaf_minimum_wide(points.x.data(), points.y.data(), points.z.data(), i, end, p, best);
#endif
  for (std::uint32_t k = i; k < end; ++k) {
    const double d2 = squared_distance(p, points.x[k], points.y[k], points.z[k]);
    best = d2 < best ? d2 : best;
  }
  double first = best == start ? place : static_cast<double>(no_leaf);
#if defined(VOF_LEAF_LANES)
  if (eights > 0) eights_first_place(points, eights, p, best, kept, first);
  i = 8 * eights;
  if (wide_) first_place_wide(points, i, end, p, best, first);
#endif
  for (; i < end; ++i) {
    if (squared_distance(p, points.x[i], points.y[i], points.z[i]) == best) {
      first = std::min(first, points.place[i]);
    }
  }
  place = static_cast<std::uint32_t>(first);
}

bool NearestTree::nearest_place(const Point& p, std::uint32_t& leaf, double cap, double& best,
                                std::uint32_t& place, PlacedPointColumns& scratch) const {
  best = nearest_d2(p, leaf, cap);
  if (!(best < cap)) return false;
  // The points at it are those whose bound from the point p itself is at
  // most it: that bound is their computed squared distance.
  gather_placed(Box{{p.x, p.y, p.z}, {p.x, p.y, p.z}}, best, place_.size(), scratch);
  place = no_leaf;
  first_nearest(scratch, p, best, place);
  return true;
}

double NearestTree::nearest_d2(const Point& p, std::uint32_t& leaf, double cap) const {
  double best = cap;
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
    // The box's bound first: the frame's costs more, and is worth it only
    // for a node that the box does not rule out.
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
    // From inside the box the frame seldom rules a node out (on the
    // benchmark's field, never for a near row) and costs more than it
    // saves: it is tried only from outside.
    if (top.bound > 0 && !(frame_bound(frames_[top.node], p) < best)) continue;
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
