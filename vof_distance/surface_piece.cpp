/*
 * Builds one cell's flat patch of interface and measures squared distances to it. The cut is
 * solved in a unit cube where no normal component is negative; its corners are then mirrored back
 * on the turned axes, scaled to the cell's box, ordered round the normal and bounded. A gradient
 * without a usable size, or a plane that crosses no edge, leaves a single point at the cell's
 * centre. The distance to a polygon depends on that preparation: its edge test holds only for
 * corners running counter-clockwise about a unit normal.
 */
#include "vof_distance/surface_piece.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vof_distance/surface_plane_cut.h"

namespace vof {

namespace {

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double segment_distance_squared(const Point& a, const Point& b, const Point& p) {
  const Point d = minus(b, a);
  const double length = dot(d, d);
  // A segment of no length would divide by zero, so t = 0 measures to a. The clamp below makes a
  // point past an end measure to that end: for a = (0, 0, 0), b = (2, 0, 0), p = (3, 1, 0), t = 6
  // / 4 becomes 1 and the result is 2.
  double t = length > 0.0 ? dot(minus(p, a), d) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const Point nearest{a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
  const Point gap = minus(p, nearest);
  return dot(gap, gap);
}

// The corners where the plane a . q = alpha crosses the edges of the unit
// cube, each once.
int unit_cube_crossings(const CutNormal& a, double alpha, std::array<Point, 12>& found) {
  int count = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (int edge = 0; edge < 4; ++edge) {
      Point q{};
      q[u] = edge & 1 ? 1.0 : 0.0;
      q[v] = edge & 2 ? 1.0 : 0.0;
      // Solves the plane for the edge's one free coordinate. With a = (1/3, 1/3, 1/3) and alpha =
      // 0.5, the four edges along an axis give 1.5, 0.5, 0.5 and -0.5; two are kept per axis, six
      // in all, a hexagon.
      q[axis] = (alpha - a[u] * q[u] - a[v] * q[v]) / a[axis];
      // A plane through a corner may miss it by a rounding.
      if (!(q[axis] >= -1e-12 && q[axis] <= 1.0 + 1e-12)) continue;
      q[axis] = std::clamp(q[axis], 0.0, 1.0);
      // Up to three edges meet at a cube corner the plane passes through; copies would make edges
      // of no length and pull the centroid towards that corner.
      const bool repeated = std::any_of(found.begin(), found.begin() + count, [&](const Point& o) {
        return std::fabs(o[0] - q[0]) <= 1e-12 && std::fabs(o[1] - q[1]) <= 1e-12 &&
               std::fabs(o[2] - q[2]) <= 1e-12;
      });
      if (!repeated) found[count++] = q;
    }
  }
  // A plane cuts a cube in at most six corners; the cap also keeps the count within
  // SurfacePiece::corners should near-equal crossings pass as distinct.
  return std::min(count, 6);
}

void order_around(SurfacePiece& piece) {
  Point centroid{};
  for (int c = 0; c < piece.count; ++c) {
    for (int i = 0; i < 3; ++i) centroid[i] += piece.corners[c][i] / piece.count;
  }
  const Point first = minus(piece.corners[0], centroid);
  // For a unit normal, side is as long as first and a quarter turn counter-clockwise from it, so
  // atan2 gives true angles. The normal must be set before this runs.
  const Point side = cross(piece.normal, first);
  std::array<double, 6> angle{};
  for (int c = 0; c < piece.count; ++c) {
    const Point r = minus(piece.corners[c], centroid);
    angle[c] = std::atan2(dot(r, side), dot(r, first));
  }
  // At most six corners: an insertion sort by angle, equal angles by index
  // (a total order, so any sort gives this order).
  const auto before = [&](int p, int q) {
    return angle[p] < angle[q] || (angle[p] == angle[q] && p < q);
  };
  std::array<int, 6> order{0, 1, 2, 3, 4, 5};
  for (int c = 1; c < piece.count; ++c) {
    const int corner = order[c];
    int at = c;
    for (; at > 0 && before(corner, order[at - 1]); --at) order[at] = order[at - 1];
    order[at] = corner;
  }
  // The corners are rewritten in place, so they are read from a copy.
  const std::array<Point, 6> corners = piece.corners;
  for (int c = 0; c < piece.count; ++c) piece.corners[c] = corners[order[c]];
}

void bound(SurfacePiece& piece) {
  piece.low = piece.high = piece.corners[0];
  for (int c = 1; c < piece.count; ++c) {
    for (int i = 0; i < 3; ++i) {
      piece.low[i] = std::min(piece.low[i], piece.corners[c][i]);
      piece.high[i] = std::max(piece.high[i], piece.corners[c][i]);
    }
  }
}

}  // namespace

SurfacePiece point_piece(const Point& centre) {
  SurfacePiece piece;
  piece.corners[0] = centre;
  piece.count = 1;
  bound(piece);
  return piece;
}

SurfacePiece cut_piece(const Point& centre, const Point& widths, const Point& gradient,
                       double fraction) {
  // In the unit cube the -1 side is a . q > alpha; an axis along which the
  // +1 side grows is turned over so that every a_i >= 0.
  Point scaled{};
  std::array<bool, 3> turned{};
  for (int i = 0; i < 3; ++i) {
    // A gradient per unit of length times the width is the gradient per unit of the cube's
    // coordinate.
    scaled[i] = gradient[i] * widths[i];
    turned[i] = gradient[i] > 0.0;
  }
  const double size = std::fabs(scaled[0]) + std::fabs(scaled[1]) + std::fabs(scaled[2]);
  // Written so that NaN also ends here, before cut_normal divides by the sum.
  if (!(size > 0.0) || !std::isfinite(size)) return point_piece(centre);
  const CutNormal a = cut_normal(scaled);
  const double alpha = cut_constant(a, fraction);
  std::array<Point, 12> unit{};
  SurfacePiece piece;
  piece.count = unit_cube_crossings(a, alpha, unit);
  if (piece.count == 0) return point_piece(centre);
  double length = 0.0;
  for (int i = 0; i < 3; ++i) {
    // Back from cube to real coordinates a normal is divided by the widths, the reverse of the
    // gradient's scaling, and then needs its length made 1 again.
    piece.normal[i] = (turned[i] ? -a[i] : a[i]) / widths[i];
    length += piece.normal[i] * piece.normal[i];
  }
  length = std::sqrt(length);
  for (double& c : piece.normal) c /= length;
  for (int c = 0; c < piece.count; ++c) {
    for (int i = 0; i < 3; ++i) {
      // With centre 10, width 2 and a cube coordinate of 0.25, the corner lies at 9.5, or at 10.5
      // on a turned axis.
      const double q = turned[i] ? 1.0 - unit[c][i] : unit[c][i];
      piece.corners[c][i] = centre[i] - 0.5 * widths[i] + q * widths[i];
    }
  }
  if (piece.count >= 3) order_around(piece);
  bound(piece);
  return piece;
}

double piece_distance_squared(const SurfacePiece& piece, const Point& p) {
  const auto& c = piece.corners;
  // A point piece has a zero normal, so the projection below cannot serve it.
  if (piece.count == 1) {
    const Point gap = minus(p, c[0]);
    return dot(gap, gap);
  }
  if (piece.count == 2) return segment_distance_squared(c[0], c[1], p);
  const double height = dot(minus(p, c[0]), piece.normal);
  const Point foot{p[0] - height * piece.normal[0], p[1] - height * piece.normal[1],
                   p[2] - height * piece.normal[2]};
  // The foot outside an edge's line: the nearest point is on one of those
  // edges (an edge whose line has the foot inside is never nearer).
  double nearest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < piece.count; ++k) {
    const Point& next = c[(k + 1) % piece.count];
    // Negative means the foot lies to the right of this edge, outside the polygon. For the unit
    // square at z = 0 and p = (2, 0.5, 1), only the edge at x = 1 qualifies, and the squared
    // distance is 1 + 1 = 2.
    if (dot(cross(minus(next, c[k]), minus(foot, c[k])), piece.normal) < 0.0) {
      nearest = std::min(nearest, segment_distance_squared(c[k], next, p));
    }
  }
  if (nearest == std::numeric_limits<double>::infinity()) return height * height;
  return nearest;
}

}  // namespace vof
