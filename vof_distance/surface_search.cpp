#include "vof_distance/surface_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

struct Builder {
  std::span<const SurfacePiece> pieces;
  PieceTree& tree;

  double centre(std::uint32_t piece, int axis) const {
    return 0.5 * (pieces[piece].low[axis] + pieces[piece].high[axis]);
  }

  void fill(std::size_t node, std::uint32_t first, std::uint32_t count) {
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
    const std::size_t children = tree.nodes.size();
    tree.nodes[node].first = static_cast<std::uint32_t>(children);
    tree.nodes[node].count = 0;
    tree.nodes.resize(children + 2);
    fill(children, first, half);
    fill(children + 1, first + half, count - half);
  }
};

}  // namespace

PieceTree build_piece_tree(std::span<const SurfacePiece> pieces, double scale) {
  PieceTree tree;
  tree.margin = margin_per_scale * scale;
  if (pieces.empty()) return tree;
  tree.order.resize(pieces.size());
  for (std::uint32_t k = 0; k < tree.order.size(); ++k) tree.order[k] = k;
  tree.nodes.reserve(2 * pieces.size() / leaf_size + 2);
  tree.nodes.resize(1);
  Builder{pieces, tree}.fill(0, 0, static_cast<std::uint32_t>(pieces.size()));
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

bool gather_pieces(const PieceTree& tree, std::span<const SurfacePiece> pieces, const Point& low,
                   const Point& high, double bound, std::size_t limit,
                   std::vector<std::uint32_t>& out) {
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
        const SurfacePiece& piece = pieces[tree.order[k]];
        if (boxes_gap_squared(piece.low, piece.high, low, high) <= bound) {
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

void order_candidates(std::span<const std::uint32_t> gathered, std::span<const SurfacePiece> pieces,
                      const Point& centre, Candidates& out) {
  std::vector<std::pair<double, std::uint32_t>> keyed(gathered.size());
  for (std::size_t k = 0; k < gathered.size(); ++k) {
    const SurfacePiece& piece = pieces[gathered[k]];
    // Shortened past the rounding of the box distance and its root.
    const double lower =
        std::sqrt(box_distance_squared(piece.low, piece.high, centre)) * (1 - 1e-12);
    keyed[k] = {lower, gathered[k]};
  }
  std::sort(keyed.begin(), keyed.end());
  out.pieces.resize(keyed.size());
  out.lower.resize(keyed.size());
  out.x.resize(keyed.size());
  out.y.resize(keyed.size());
  out.z.resize(keyed.size());
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    out.lower[k] = keyed[k].first;
    out.pieces[k] = keyed[k].second;
    const Point& corner = pieces[keyed[k].second].corners[0];
    out.x[k] = corner[0];
    out.y[k] = corner[1];
    out.z[k] = corner[2];
  }
}

double nearest_point_among(const Candidates& candidates, double margin, const Point& p,
                           double offset, std::uint32_t& hint, double hint_d2) {
  double best = hint_d2;
  double r = std::sqrt(best) + margin;
  double reach = r * r;
  const double shift = offset + 4 * margin;
  for (std::size_t k = 0; k < candidates.pieces.size(); ++k) {
    const double least = candidates.lower[k] - shift;
    if (least > 0 && least * least > reach) break;
    const double gx = p[0] - candidates.x[k];
    const double gy = p[1] - candidates.y[k];
    const double gz = p[2] - candidates.z[k];
    const double d = gx * gx + gy * gy + gz * gz;
    if (d < best || (d == best && candidates.pieces[k] < hint)) {
      best = d;
      hint = candidates.pieces[k];
      r = std::sqrt(d) + margin;
      reach = std::min(reach, r * r);
    }
  }
  return best;
}

double nearest_among(const Candidates& candidates, std::span<const SurfacePiece> pieces,
                     double margin, const Point& p, double offset, std::uint32_t& hint) {
  Nearest search{pieces, p, margin, hint};
  if (hint != no_piece) search.offer(hint);
  // A piece lies at least its distance from the centre less the offset
  // from p; it can be nearest only while that is within the reach.
  const double shift = offset + 4 * margin;
  for (std::size_t k = 0; k < candidates.pieces.size(); ++k) {
    const double least = candidates.lower[k] - shift;
    if (least > 0 && least * least > search.reach) break;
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
