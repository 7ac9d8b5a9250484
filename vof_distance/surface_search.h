#pragma once

// The nearest piece to a point, through a bounding-box tree over the
// pieces: a subtree is passed over only when its box lies farther than the
// best distance so far plus a margin wider than any rounding of the
// distances, so the least squared distance found is the one a look at every
// piece gives (nearest_distance_squared_plain), bit for bit.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "vof_distance/surface_piece.h"

namespace vof {

struct PieceTree {
  struct Node {
    Point low, high;
    std::uint32_t first;  // leaf: first of `order`; inner: the first child (the second follows)
    std::uint32_t count;  // leaf: pieces; inner: 0
  };
  std::vector<Node> nodes;  // nodes[0] is the root
  std::vector<std::uint32_t> order;
  double margin = 0.0;
};

inline constexpr std::uint32_t no_piece = 0xFFFFFFFFu;

// `scale`: the largest magnitude of any coordinate that will be compared.
PieceTree build_piece_tree(std::span<const SurfacePiece> pieces, double scale);

// The least squared distance from p to a piece (infinity when there is none).
// `hint` names a piece likely to be near (or no_piece); it becomes the nearest
// piece, the first of them in `pieces` when several are equally near.
// `reach_cap`, when finite, leaves out every piece whose bound exceeds it:
// a result at most (sqrt(reach_cap) - 2 margin)^2 is then the one the full
// search gives, piece and all; a larger one (or infinity) says only that
// no piece lies nearer than that.
double nearest_distance_squared(const PieceTree& tree, std::span<const SurfacePiece> pieces,
                                const Point& p, std::uint32_t& hint,
                                double reach_cap = std::numeric_limits<double>::infinity());

}  // namespace vof
