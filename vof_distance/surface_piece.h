#pragma once

// One interface cell's share of the reconstructed interface: the plane
// normal to the fraction's gradient that cuts the cell's volume fraction
// off the cell, clipped to the cell's box (a convex polygon of three to six
// corners), or the cell's centre alone when the gradient vanishes.

#include <array>

namespace vof {

using Point = std::array<double, 3>;

struct SurfacePiece {
  std::array<Point, 6> corners;  // counter-clockwise seen from `normal`
  int count = 0;                 // 1: a point, 2: a segment, 3 to 6: a polygon
  Point normal{};                // unit, from the +1 side to the -1 side
  Point low{}, high{};           // the corners' bounding box
};

// The piece of a cell with the given centre, widths, fraction gradient
// (pointing into the +1 side) and fraction f in (0, 1).
SurfacePiece cut_piece(const Point& centre, const Point& widths, const Point& gradient,
                       double fraction);

// A piece that is one point.
SurfacePiece point_piece(const Point& centre);

// The squared distance from p to the nearest point of the piece.
double piece_distance_squared(const SurfacePiece& piece, const Point& p);

}  // namespace vof
