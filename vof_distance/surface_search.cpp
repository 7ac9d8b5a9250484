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

double nearest_distance_squared(const PieceTree& tree, std::span<const SurfacePiece> pieces,
                                const Point& p, std::uint32_t& hint, double reach_cap) {
  double best = std::numeric_limits<double>::infinity();
  double reach = reach_cap;  // the squared distance beyond which nothing can be nearer
  const auto offer = [&](std::uint32_t piece) {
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
      const double r = std::sqrt(d) + tree.margin;
      reach = std::min(reach, r * r);
    }
  };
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
