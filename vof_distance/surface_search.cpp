#include "vof_distance/surface_search.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VOF_BOUND_LANES 1
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/threads.h"

namespace vof {

namespace {

constexpr std::uint32_t leaf_size = 16;

// Far wider than the rounding of a distance between points of this magnitude.
constexpr double margin_per_scale = 1e-9;

double box_distance_squared(const Point& low, const Point& high, const Point& p) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double gap = std::max({low[i] - p[i], p[i] - high[i], 0.0});
    sum += gap * gap;
  }
  return sum;
}

// Nodes of the subtree of `count` pieces: its shape depends on the count
// alone (the first child takes count / 2), so every node's place is known
// before the pieces are split and the subtrees can be built side by side.
std::uint32_t node_count(std::uint32_t count) {
  if (count <= leaf_size) return 1;
  return 1 + node_count(count / 2) + node_count(count - count / 2);
}

// Subtrees at most this deep below the root are built beside each other.
constexpr int parallel_depth = 4;

struct Builder {
  std::span<const SurfacePiece> pieces;
  PieceTree& tree;

  double centre(std::uint32_t piece, int axis) const {
    return 0.5 * (pieces[piece].low[axis] + pieces[piece].high[axis]);
  }

  // The node `node` over order[first, first + count); an inner node's two
  // children go to `next` and `next + 1`, their subtrees' other nodes after
  // them, the first child's before the second's.
  void fill(std::uint32_t node, std::uint32_t first, std::uint32_t count, std::uint32_t next,
            int beside) {
    Point low = pieces[tree.order[first]].low;
    Point high = pieces[tree.order[first]].high;
    Point centre_low{}, centre_high{};
    for (int i = 0; i < 3; ++i) centre_low[i] = centre_high[i] = centre(tree.order[first], i);
    for (std::uint32_t k = first; k < first + count; ++k) {
      const SurfacePiece& piece = pieces[tree.order[k]];
      for (int i = 0; i < 3; ++i) {
        low[i] = std::min(low[i], piece.low[i]);
        high[i] = std::max(high[i], piece.high[i]);
        centre_low[i] = std::min(centre_low[i], centre(tree.order[k], i));
        centre_high[i] = std::max(centre_high[i], centre(tree.order[k], i));
      }
    }
    tree.nodes[node].low = low;
    tree.nodes[node].high = high;
    if (count <= leaf_size) {
      tree.nodes[node].first = first;
      tree.nodes[node].count = count;
      return;
    }
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
      if (centre_high[i] - centre_low[i] > centre_high[axis] - centre_low[axis]) axis = i;
    }
    const std::uint32_t half = count / 2;
    const auto begin = tree.order.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](std::uint32_t a, std::uint32_t b) {
      const double ca = centre(a, axis);
      const double cb = centre(b, axis);
      return ca < cb || (ca == cb && a < b);
    });
    tree.nodes[node].first = next;
    tree.nodes[node].count = 0;
    const std::uint32_t second = next + 2 + node_count(half) - 1;
    run_beside(
        beside > 0, [&] { fill(next, first, half, next + 2, beside - 1); },
        [&] { fill(next + 1, first + half, count - half, second, beside - 1); });
  }
};

}  // namespace

PieceTree build_piece_tree(std::span<const SurfacePiece> pieces, double scale, unsigned threads) {
  PieceTree tree;
  tree.margin = margin_per_scale * scale;
  if (pieces.empty()) return tree;
  tree.order.resize(pieces.size());
  for (std::uint32_t k = 0; k < tree.order.size(); ++k) tree.order[k] = k;
  const auto count = static_cast<std::uint32_t>(pieces.size());
  tree.nodes.resize(node_count(count));
  Builder{pieces, tree}.fill(0, 0, count, 1, threads > 1 ? parallel_depth : 0);
  tree.order_low.resize(count);
  tree.order_high.resize(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    tree.order_low[k] = pieces[tree.order[k]].low;
    tree.order_high[k] = pieces[tree.order[k]].high;
  }
  return tree;
}

namespace {

// Offers pieces to a nearest search from p: the least squared distance and
// its piece, ties to the first piece, and the squared reach beyond which no
// piece can be nearer (the distance plus the margin).
struct Nearest {
  std::span<const SurfacePiece> pieces;
  const Point& p;
  double margin;
  std::uint32_t& hint;
  double best = std::numeric_limits<double>::infinity();
  double reach = std::numeric_limits<double>::infinity();

  void offer(std::uint32_t piece) {
    const SurfacePiece& candidate = pieces[piece];
    if (box_distance_squared(candidate.low, candidate.high, p) > reach) return;
    // A polygon is no nearer than its plane.
    if (candidate.count >= 3) {
      const Point& corner = candidate.corners[0];
      const double height = (p[0] - corner[0]) * candidate.normal[0] +
                            (p[1] - corner[1]) * candidate.normal[1] +
                            (p[2] - corner[2]) * candidate.normal[2];
      if (height * height > reach) return;
    }
    const double d = piece_distance_squared(candidate, p);
    // Equal distances go to the first piece, whichever is met first.
    if (d < best || (d == best && piece < hint)) {
      best = d;
      hint = piece;
      const double r = std::sqrt(d) + margin;
      reach = std::min(reach, r * r);
    }
  }
};

double interval_gap(double low, double high, double box_low, double box_high) {
  if (high < box_low) return box_low - high;
  if (low > box_high) return low - box_high;
  return 0.0;
}

double boxes_gap_squared(const Point& low, const Point& high, const Point& box_low,
                         const Point& box_high) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double g = interval_gap(low[i], high[i], box_low[i], box_high[i]);
    sum += g * g;
  }
  return sum;
}

}  // namespace

bool gather_pieces(const PieceTree& tree, const Point& low, const Point& high, double bound,
                   std::size_t limit, std::vector<std::uint32_t>& out) {
  out.clear();
  if (tree.nodes.empty()) return true;
  std::array<std::uint32_t, 128> stack;
  std::size_t top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const PieceTree::Node& node = tree.nodes[stack[--top]];
    if (boxes_gap_squared(node.low, node.high, low, high) > bound) continue;
    if (node.count > 0) {
      for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
        if (boxes_gap_squared(tree.order_low[k], tree.order_high[k], low, high) <= bound) {
          out.push_back(tree.order[k]);
        }
      }
      if (out.size() > limit) return false;
      continue;
    }
    stack[top++] = node.first + 1;
    stack[top++] = node.first;
  }
  return true;
}

std::vector<PieceBall> piece_balls(std::span<const SurfacePiece> pieces) {
  std::vector<PieceBall> balls(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const SurfacePiece& piece = pieces[k];
    PieceBall& ball = balls[k];
    for (int c = 0; c < piece.count; ++c) {
      for (int i = 0; i < 3; ++i) ball.centre[i] += piece.corners[c][i];
    }
    for (int i = 0; i < 3; ++i) ball.centre[i] /= piece.count;
    double radius2 = 0;
    for (int c = 0; c < piece.count; ++c) {
      double d2 = 0;
      for (int i = 0; i < 3; ++i) {
        d2 += (piece.corners[c][i] - ball.centre[i]) * (piece.corners[c][i] - ball.centre[i]);
      }
      radius2 = std::max(radius2, d2);
    }
    // A polygon is the hull of its corners: within the ball of the farthest.
    ball.radius = std::sqrt(radius2) * (1 + 1e-12);
    if (piece.count >= 3) ball.normal = piece.normal;
  }
  return balls;
}

void fill_candidates(std::span<const std::uint32_t> gathered, std::span<const PieceBall> balls,
                     Candidates& out) {
  const std::size_t n = gathered.size();
  out.pieces.assign(gathered.begin(), gathered.end());
  for (std::vector<double>* column :
       {&out.x, &out.y, &out.z, &out.radius, &out.nx, &out.ny, &out.nz}) {
    column->resize(n);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const PieceBall& ball = balls[gathered[k]];
    out.x[k] = ball.centre[0];
    out.y[k] = ball.centre[1];
    out.z[k] = ball.centre[2];
    out.radius[k] = ball.radius;
    out.nx[k] = ball.normal[0];
    out.ny[k] = ball.normal[1];
    out.nz[k] = ball.normal[2];
  }
}

void sort_into_shells(std::vector<std::uint32_t>& gathered, std::span<const PieceBall> balls,
                      const Point& c, CandidateShells& shells) {
  constexpr std::uint32_t count = CandidateShells::count;
  const std::size_t n = gathered.size();
  shells.centre = c;
  shells.sorted = false;
  shells.end.assign(count, static_cast<std::uint32_t>(n));
  if (n < 32) return;
  shells.gap.resize(n);
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < n; ++k) {
    const PieceBall& ball = balls[gathered[k]];
    double d2 = 0;
    for (int a = 0; a < 3; ++a) d2 += (ball.centre[a] - c[a]) * (ball.centre[a] - c[a]);
    const double g = std::sqrt(d2) - ball.radius;
    shells.gap[k] = g;
    low = std::min(low, g);
    high = std::max(high, g);
  }
  if (!(high < 1e150) || !(low > -1e150) || !(high > low)) return;
  shells.low = low;
  shells.scale = count / (high - low);
  if (!(shells.scale < std::numeric_limits<double>::infinity())) return;
  shells.sorted = true;
  std::uint32_t begin[count + 1] = {};
  shells.shell.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    shells.shell[k] = shells.shell_of(shells.gap[k]);
    ++begin[shells.shell[k] + 1];
  }
  for (std::uint32_t b = 0; b < count; ++b) begin[b + 1] += begin[b];
  for (std::uint32_t b = 0; b < count; ++b) shells.end[b] = begin[b + 1];
  shells.pieces.resize(n);
  for (std::size_t k = 0; k < n; ++k) shells.pieces[begin[shells.shell[k]]++] = gathered[k];
  std::swap(gathered, shells.pieces);
}

namespace {

// Offers candidates to the search from p: measures a piece whose bound is
// within the reach and keeps the nearest, ties to the first piece.
struct AmongSearch {
  std::span<const SurfacePiece> pieces;
  const Point& p;
  double margin;
  std::uint32_t& hint;
  double best = std::numeric_limits<double>::infinity();
  double reach = std::numeric_limits<double>::infinity();

  void take(std::uint32_t piece, double d) {
    best = d;
    hint = piece;
    const double r = std::sqrt(d) + margin;
    reach = std::min(reach, r * r);
  }
  void offer(std::uint32_t piece) {
    // The piece that gave the best distance gives it again, and no more.
    if (piece == hint && best < std::numeric_limits<double>::infinity()) return;
    const double d = piece_distance_squared(pieces[piece], p);
    // Equal distances go to the first piece, whichever is met first.
    if (d < best || (d == best && piece < hint)) take(piece, d);
  }
};

// The bound of candidate k from p: the height h of p above the plane
// through the ball's centre, and the gap between the ball and the foot of
// p on that plane (the vector from the centre to p less its height along
// the normal). Every quantity is a difference or product of coordinates
// and unit vectors, rounded by a few units of 2^-53 times the coordinates'
// magnitude, and the centre lies on the piece's plane to within as much:
// the margin is millions of times wider.
double candidate_bound(const Candidates& c, const Point& p, std::size_t k) {
  const double dx = p[0] - c.x[k];
  const double dy = p[1] - c.y[k];
  const double dz = p[2] - c.z[k];
  const double h = dx * c.nx[k] + dy * c.ny[k] + dz * c.nz[k];
  const double wx = dx - h * c.nx[k];
  const double wy = dy - h * c.ny[k];
  const double wz = dz - h * c.nz[k];
  const double gap = std::max(std::sqrt(wx * wx + wy * wy + wz * wz) - c.radius[k], 0.0);
  return h * h + gap * gap;
}

#if defined(VOF_BOUND_LANES)
// The candidates four at a time, their bounds as candidate_bound computes
// them; those not beyond the reach are offered. Returns the first not taken.
__attribute__((target("avx"))) std::size_t offer_wide(const Candidates& c, std::size_t n,
                                                      AmongSearch& search) {
  const Point& p = search.p;
  const __m256d px = _mm256_set1_pd(p[0]), py = _mm256_set1_pd(p[1]), pz = _mm256_set1_pd(p[2]);
  const __m256d zero = _mm256_setzero_pd();
  __m256d reach = _mm256_set1_pd(search.reach);
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d dx = _mm256_sub_pd(px, _mm256_loadu_pd(c.x.data() + k));
    const __m256d dy = _mm256_sub_pd(py, _mm256_loadu_pd(c.y.data() + k));
    const __m256d dz = _mm256_sub_pd(pz, _mm256_loadu_pd(c.z.data() + k));
    const __m256d nx = _mm256_loadu_pd(c.nx.data() + k);
    const __m256d ny = _mm256_loadu_pd(c.ny.data() + k);
    const __m256d nz = _mm256_loadu_pd(c.nz.data() + k);
    const __m256d h = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, nx), _mm256_mul_pd(dy, ny)),
                                    _mm256_mul_pd(dz, nz));
    const __m256d wx = _mm256_sub_pd(dx, _mm256_mul_pd(h, nx));
    const __m256d wy = _mm256_sub_pd(dy, _mm256_mul_pd(h, ny));
    const __m256d wz = _mm256_sub_pd(dz, _mm256_mul_pd(h, nz));
    const __m256d w = _mm256_sqrt_pd(_mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(wx, wx), _mm256_mul_pd(wy, wy)), _mm256_mul_pd(wz, wz)));
    const __m256d gap = _mm256_max_pd(_mm256_sub_pd(w, _mm256_loadu_pd(c.radius.data() + k)), zero);
    const __m256d bound = _mm256_add_pd(_mm256_mul_pd(h, h), _mm256_mul_pd(gap, gap));
    // Not beyond the reach (a NaN bound, which never comes, would be offered).
    auto within =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(bound, reach, _CMP_NGT_UQ)));
    if (within == 0) continue;
    for (; within != 0; within &= within - 1) {
      search.offer(c.pieces[k + static_cast<std::size_t>(__builtin_ctz(within))]);
    }
    reach = _mm256_set1_pd(search.reach);
  }
  return k;
}

bool has_bound_lanes() { return __builtin_cpu_supports("avx") != 0; }
#endif

}  // namespace

double nearest_among(const Candidates& candidates, std::span<const SurfacePiece> pieces,
                     double margin, const Point& p, std::uint32_t& hint, double hint_d2,
                     std::size_t count) {
  AmongSearch search{pieces, p, margin, hint};
  if (hint != no_piece) search.take(hint, hint_d2);
  const std::size_t n = std::min(count, candidates.pieces.size());
  std::size_t k = 0;
#if defined(VOF_BOUND_LANES)
  static const bool wide = has_bound_lanes();
  if (wide) k = offer_wide(candidates, n, search);
#endif
  for (; k < n; ++k) {
    if (candidate_bound(candidates, p, k) > search.reach) continue;
    search.offer(candidates.pieces[k]);
  }
  return search.best;
}

double nearest_distance_squared(const PieceTree& tree, std::span<const SurfacePiece> pieces,
                                const Point& p, std::uint32_t& hint, double reach_cap) {
  Nearest search{pieces, p, tree.margin, hint};
  search.reach = reach_cap;  // the squared distance beyond which nothing can be nearer
  double& best = search.best;
  double& reach = search.reach;
  const auto offer = [&](std::uint32_t piece) { search.offer(piece); };
  if (tree.nodes.empty()) return best;
  if (hint != no_piece) offer(hint);
  std::array<std::uint32_t, 128> stack;
  std::size_t top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const PieceTree::Node& node = tree.nodes[stack[--top]];
    if (box_distance_squared(node.low, node.high, p) > reach) continue;
    if (node.count > 0) {
      for (std::uint32_t k = node.first; k < node.first + node.count; ++k) offer(tree.order[k]);
      continue;
    }
    const std::uint32_t a = node.first;
    const std::uint32_t b = node.first + 1;
    const double da = box_distance_squared(tree.nodes[a].low, tree.nodes[a].high, p);
    const double db = box_distance_squared(tree.nodes[b].low, tree.nodes[b].high, p);
    // The nearer child is looked at first; either is skipped when already too far.
    if (da <= db) {
      if (db <= reach) stack[top++] = b;
      if (da <= reach) stack[top++] = a;
    } else {
      if (da <= reach) stack[top++] = a;
      if (db <= reach) stack[top++] = b;
    }
  }
  return best;
}

}  // namespace vof
