#pragma once

// The nearest piece to a point, through a bounding-box tree over the
// pieces: a subtree is passed over only when its box lies farther than the
// best distance so far plus a margin wider than any rounding of the
// distances, so the least squared distance found is the one a look at every
// piece gives (nearest_distance_squared_plain), bit for bit.

#include <algorithm>
#include <cmath>
#include <cstddef>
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
  // The pieces' boxes in the order of `order`, side by side: a gather reads
  // a leaf's boxes together instead of each from its piece.
  std::vector<Point> order_low, order_high;
  double margin = 0.0;
};

inline constexpr std::uint32_t no_piece = 0xFFFFFFFFu;

// `scale`: the largest magnitude of any coordinate that will be compared.
// Built on up to `threads` threads; the tree does not depend on their number.
PieceTree build_piece_tree(std::span<const SurfacePiece> pieces, double scale,
                           unsigned threads = 1);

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

// Every piece whose box lies within `bound` (squared, by the gaps between
// the boxes along each axis) of the box [low, high], in `out` (emptied
// first): so every piece that can lie within sqrt(bound) of a point of that
// box, less the trees' rounding margin. False, with `out` holding part of
// them, once more than `limit` are found.
bool gather_pieces(const PieceTree& tree, const Point& low, const Point& high, double bound,
                   std::size_t limit, std::vector<std::uint32_t>& out);

// What bounds a piece's distance from below: a ball about the mean of its
// corners that holds every point of it, and the normal of its plane (zero
// for a point or a segment, whose ball alone bounds it).
struct PieceBall {
  Point centre{};
  double radius = 0;
  Point normal{};
};

std::vector<PieceBall> piece_balls(std::span<const SurfacePiece> pieces);

// Pieces gathered for the rows of a block, their balls one array per
// quantity.
struct Candidates {
  std::vector<std::uint32_t> pieces;
  std::vector<double> x, y, z, radius, nx, ny, nz;
};

void fill_candidates(std::span<const std::uint32_t> gathered, std::span<const PieceBall> balls,
                     Candidates& out);

// A block's gathered pieces put in shells about a point c (the centre of
// its rows' box), by the computed gap between c and each piece's ball (its
// centre's distance from c less its radius), nearest shell first, so that
// a row p whose start piece lies at the squared distance t2 looks only at
// the shells that can hold a piece as near: every point of a piece whose
// gap exceeds (sqrt(t2) + |p - c|) widened past every rounding (as the
// gathering's reach is) lies farther than the start piece from p, by more
// than the roundings of the distances, so it is never nearer nor equally
// near. A shell's number is monotone in the computed gap (rounding is), so
// a later shell than that of the widened reach holds only pieces beyond it.
struct CandidateShells {
  static constexpr std::uint32_t count = 32;
  Point centre{};
  double low = 0, scale = 0;  // from a gap to its shell
  bool sorted = false;
  std::vector<std::uint32_t> end;  // one past each shell's last piece
  std::vector<double> gap;
  std::vector<std::uint32_t> shell, pieces;  // scratch

  std::uint32_t shell_of(double g) const {
    const double t = (g - low) * scale;
    return t > 0 ? static_cast<std::uint32_t>(std::min(t, double{count - 1})) : 0;
  }
  // How many of the sorted pieces a row at p, its start piece at t2, needs
  // (all of them when they were not sorted).
  std::size_t within(double t2, const Point& p, double margin) const {
    if (!sorted) return std::numeric_limits<std::size_t>::max();
    double pc = 0;
    for (int a = 0; a < 3; ++a) pc += (p[a] - centre[a]) * (p[a] - centre[a]);
    // Widened as a block's gathering reach is.
    const double reach = (std::sqrt(t2) + std::sqrt(pc)) * (1 + 1e-9) + 4 * margin;
    if (!(reach < 1e150)) return end.back();
    return end[shell_of(reach)];
  }
};

// Puts `gathered` in the order of their shells about c, in `shells`; too
// few to gain, or gaps out of the range where the margins hold, and they
// keep their order (every row then looks at all of them).
void sort_into_shells(std::vector<std::uint32_t>& gathered, std::span<const PieceBall> balls,
                      const Point& c, CandidateShells& shells);

// nearest_distance_squared over the candidates alone, starting from the
// piece `hint` (which need not be one of them) at its squared distance
// `hint_d2` (piece_distance_squared's): the same value and piece
// when every piece that can be nearest is among them. A candidate is
// measured only when its bound, the squared height of p above its plane
// plus the square of the gap between the foot of p and its ball, is within
// the best distance so far plus the trees' margin, which exceeds every
// rounding of the bound and of the distances: a candidate passed over is
// farther than the best, never equally near. Only the first `count`
// candidates are looked at.
double nearest_among(const Candidates& candidates, std::span<const SurfacePiece> pieces,
                     double margin, const Point& p, std::uint32_t& hint, double hint_d2,
                     std::size_t count = std::numeric_limits<std::size_t>::max());

}  // namespace vof
