/*
 * Computes rows that sample a known interface in the unit cube, and the signed distance to it,
 * positive on the +1 side. shape_row turns a row index into the bounds of a cell and asks
 * shape_fraction how much of it lies on that side. Cells clear of the interface are settled by a
 * distance bound; for the others the area of horizontal slices, known in closed form, is
 * integrated over z, piece by piece between the heights where it stops being smooth. The functions
 * share constants but no mutable state, so rows can be computed in any order.
 */
#include "tools/generate/shape_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/tool_error.h"

namespace vof::generate {

namespace {

constexpr double pi = std::numbers::pi;

// The tilted plane n . p = plane_offset, +1 phase below.
constexpr std::array<double, 3> plane_direction{1.0, 2.0, 3.0};
// Moves the plane off the cube's centre. Without it the plane would be X + 2Y + 3Z = 3, through
// cube corners such as (0, 0, 1), and plane_distance would find one corner from several edges;
// with it the right side is about 3.051 and no cube corner lies on the plane.
constexpr double plane_shift = 0.0137;

// The sphere, a little off the cube's centre so that no grid symmetry helps.
constexpr std::array<double, 3> sphere_centre{0.5131, 0.4923, 0.5043};
// The sphere reaches from about 0.24 to 0.76 along the axes, wholly inside the cube, so its
// distance needs no clipping at the cube's sides.
constexpr double sphere_radius = 0.25;

// y = 0.5 + wave_amplitude * sin(2 pi x + wave_phase), +1 phase below.
constexpr double wave_amplitude = 0.1;
constexpr double wave_phase = 0.3;
// One full wave over the cube's side, so crossings repeat at steps of 1 in x, which wave_area
// relies on.
constexpr double wave_number = 2.0 * pi;

std::array<double, 3> plane_normal() {
  const double length =
      std::sqrt(plane_direction[0] * plane_direction[0] + plane_direction[1] * plane_direction[1] +
                plane_direction[2] * plane_direction[2]);
  return {plane_direction[0] / length, plane_direction[1] / length, plane_direction[2] / length};
}

double plane_offset() {
  const auto n = plane_normal();
  return 0.5 * (n[0] + n[1] + n[2]) + plane_shift;
}

double wave_height(double x) {
  return 0.5 + wave_amplitude * std::sin(wave_number * x + wave_phase);
}

double wave_slope(double x) {
  return wave_amplitude * wave_number * std::cos(wave_number * x + wave_phase);
}

// The area of {X * a + Y * b <= c} within the rectangle.
double half_plane_area(double a, double b, double c, double x0, double x1, double y0, double y1) {
  // Clips the rectangle against the line: walking round the corners, it keeps those on the near
  // side and adds the point where a side crosses. A corner exactly on the line is kept once, since
  // the strict signs below make no crossing of it.
  std::vector<std::array<double, 2>> polygon{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  std::vector<std::array<double, 2>> kept;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const auto& p = polygon[k];
    const auto& q = polygon[(k + 1) % polygon.size()];
    const double sp = a * p[0] + b * p[1] - c;
    const double sq = a * q[0] + b * q[1] - c;
    if (sp <= 0.0) kept.push_back(p);
    if ((sp < 0.0 && sq > 0.0) || (sp > 0.0 && sq < 0.0)) {
      // The share of the side before the crossing: sp = -1 and sq = 3 give t = 0.25.
      const double t = sp / (sp - sq);
      kept.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
    }
  }
  // Shoelace formula over the kept corners; with none kept the area is 0.
  double twice = 0.0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const auto& p = kept[k];
    const auto& q = kept[(k + 1) % kept.size()];
    twice += p[0] * q[1] - q[0] * p[1];
  }
  return 0.5 * std::fabs(twice);
}

// The integral of sqrt(r^2 - X^2) from 0 to x, for |x| <= r.
double circle_primitive(double r, double x) {
  // The clamp here and the max below stop rounding at |x| = r from giving asin or sqrt an argument
  // outside its domain.
  const double s = std::clamp(x / r, -1.0, 1.0);
  return 0.5 * (x * std::sqrt(std::max(r * r - x * x, 0.0)) + r * r * std::asin(s));
}

// The area of the disk of radius r about the origin within the rectangle:
// the integral over X of the clamped upper minus the clamped lower arc,
// split where an arc meets the rectangle's top or bottom.
double disk_area(double r, double x0, double x1, double y0, double y1) {
  const double a = std::max(x0, -r);
  const double b = std::min(x1, r);
  if (!(a < b) || y0 >= r || y1 <= -r) return 0.0;
  // The cuts are the places where an arc crosses y0 or y1, so within a piece each arc stays
  // inside, above or below the rectangle and a test at the middle holds for the whole piece. For r
  // = 1 and the unit square there is one piece: the upper arc gives pi / 4, the lower is clamped
  // to 0, and the area is 0.785.
  std::vector<double> cuts{a, b};
  for (const double y : {y0, y1}) {
    if (std::fabs(y) < r) {
      const double x = std::sqrt(r * r - y * y);
      for (const double c : {-x, x}) {
        if (c > a && c < b) cuts.push_back(c);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  double area = 0.0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double lo = cuts[k];
    const double hi = cuts[k + 1];
    const double mid = 0.5 * (lo + hi);
    const double arc = std::sqrt(std::max(r * r - mid * mid, 0.0));
    const double arc_integral = circle_primitive(r, hi) - circle_primitive(r, lo);
    // Upper arc clamped to [y0, y1], minus the lower arc clamped likewise.
    const double upper = arc >= y1 ? y1 * (hi - lo) : arc <= y0 ? y0 * (hi - lo) : arc_integral;
    const double lower = -arc <= y0 ? y0 * (hi - lo) : -arc >= y1 ? y1 * (hi - lo) : -arc_integral;
    area += upper - lower;
  }
  return area;
}

// The area below the wave within the rectangle, split where the wave
// crosses the rectangle's bottom or top.
double wave_area(double x0, double x1, double y0, double y1) {
  std::vector<double> cuts{x0, x1};
  for (const double y : {y0, y1}) {
    const double s = (y - 0.5) / wave_amplitude;
    // The wave does not cross a level beyond its crest or trough, and at the crest it just
    // touches, so no cut is needed.
    if (std::fabs(s) >= 1.0) continue;
    const double base = std::asin(s);
    for (const double angle : {base, pi - base}) {
      const double first = (angle - wave_phase) / wave_number;
      // Starts at the first repeat of this crossing at or after x0. For y = 0.5 the base angle 0
      // gives first = -0.048; with x0 = 0.2 the ceiling is 1 and x starts at 0.952.
      for (double x = first + std::ceil(x0 - first); x < x1; x += 1.0) {
        if (x > x0) cuts.push_back(x);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  double area = 0.0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double lo = cuts[k];
    const double hi = cuts[k + 1];
    // No crossing lies within a piece, so the middle height tells whether the strip is full,
    // partly filled or empty; an empty one adds nothing.
    const double height = wave_height(0.5 * (lo + hi));
    if (height >= y1) {
      area += (y1 - y0) * (hi - lo);
    } else if (height > y0) {
      const double integral = 0.5 * (hi - lo) - wave_amplitude / wave_number *
                                                    (std::cos(wave_number * hi + wave_phase) -
                                                     std::cos(wave_number * lo + wave_phase));
      area += integral - y0 * (hi - lo);
    }
  }
  return area;
}

// The area on the +1 side in the cell's cross-section at height z. Fixing z turns the plane into a
// line and the sphere into a disk, while the wave does not depend on z. A new shape also needs its
// break heights in slice_events.
double slice_area(ShapeKind kind, double z, const double (&low)[3], const double (&high)[3]) {
  switch (kind) {
    case ShapeKind::plane: {
      const auto n = plane_normal();
      return half_plane_area(n[0], n[1], plane_offset() - n[2] * z, low[0], high[0], low[1],
                             high[1]);
    }
    case ShapeKind::sphere: {
      const double dz = z - sphere_centre[2];
      // Squared radius of the disk at this height: dz = 0.15 gives 0.0625 - 0.0225 = 0.04, a
      // radius of 0.2.
      const double r2 = sphere_radius * sphere_radius - dz * dz;
      if (r2 <= 0.0) return 0.0;
      return disk_area(std::sqrt(r2), low[0] - sphere_centre[0], high[0] - sphere_centre[0],
                       low[1] - sphere_centre[1], high[1] - sphere_centre[1]);
    }
    case ShapeKind::wave:
      break;
  }
  return wave_area(low[0], high[0], low[1], high[1]);
}

// The heights at which the slice area stops being smooth.
std::vector<double> slice_events(ShapeKind kind, const double (&low)[3], const double (&high)[3]) {
  // For the plane these are the heights where its line passes a corner of the rectangle. The wave
  // has none, as its slice area is the same at all heights.
  std::vector<double> events;
  if (kind == ShapeKind::plane) {
    const auto n = plane_normal();
    for (const double x : {low[0], high[0]}) {
      for (const double y : {low[1], high[1]}) {
        events.push_back((plane_offset() - n[0] * x - n[1] * y) / n[2]);
      }
    }
  } else if (kind == ShapeKind::sphere) {
    // Disk radii at which the overlap changes its form: 0, where the disk appears, then the
    // distances to the lines of the four sides and to the four corners. A radius that matters to
    // no side merely adds a needless cut.
    std::vector<double> reach{0.0};
    const double dx[2] = {low[0] - sphere_centre[0], high[0] - sphere_centre[0]};
    const double dy[2] = {low[1] - sphere_centre[1], high[1] - sphere_centre[1]};
    for (int a = 0; a < 2; ++a) {
      reach.push_back(std::fabs(dx[a]));
      reach.push_back(std::fabs(dy[a]));
      for (int b = 0; b < 2; ++b) reach.push_back(std::hypot(dx[a], dy[b]));
    }
    for (const double d : reach) {
      if (d < sphere_radius) {
        const double h = std::sqrt(sphere_radius * sphere_radius - d * d);
        events.push_back(sphere_centre[2] - h);
        events.push_back(sphere_centre[2] + h);
      }
    }
  }
  return events;
}

// Adaptive Simpson rule. The caller hands down the areas at both ends and the middle, so a level
// computes two new slices. The halves are compared with the whole; if they differ too much, each
// is refined with half the tolerance, which keeps the sum within the total.
double simpson(ShapeKind kind, const double (&low)[3], const double (&high)[3], double a, double b,
               double fa, double fm, double fb, double whole, double tolerance, int depth) {
  const double m = 0.5 * (a + b);
  const double flm = slice_area(kind, 0.5 * (a + m), low, high);
  const double frm = slice_area(kind, 0.5 * (m + b), low, high);
  const double left = (m - a) / 6.0 * (fa + 4.0 * flm + fm);
  const double right = (b - m) / 6.0 * (fm + 4.0 * frm + fb);
  // For a smooth area the error of the two halves is about a fifteenth of their difference from
  // the whole, hence the 15 in the test and in the correction. The depth limit ends the recursion
  // when the tolerance is not reached.
  if (depth <= 0 || std::fabs(left + right - whole) <= 15.0 * tolerance) {
    return left + right + (left + right - whole) / 15.0;
  }
  return simpson(kind, low, high, a, m, fa, flm, fm, left, 0.5 * tolerance, depth - 1) +
         simpson(kind, low, high, m, b, fm, frm, fb, right, 0.5 * tolerance, depth - 1);
}

// Whether the box is clear of the interface: +1 or -1 by its side, else 0.
int clear_side(ShapeKind kind, const double (&low)[3], const double (&high)[3]) {
  // The box fits in the ball of radius half_diagonal about its centre, so a centre farther than
  // that from the interface puts the whole box on one side.
  double centre[3];
  double half_diagonal = 0.0;
  for (int i = 0; i < 3; ++i) {
    centre[i] = 0.5 * (low[i] + high[i]);
    half_diagonal += 0.25 * (high[i] - low[i]) * (high[i] - low[i]);
  }
  half_diagonal = std::sqrt(half_diagonal);
  double reach = 0.0;  // no more than the distance to the interface
  if (kind == ShapeKind::wave) {
    // The wave is nowhere steeper than 0.628, so the true distance is at least the vertical gap
    // divided by 1.18. This bound is much cheaper than wave_distance.
    const double steepest = wave_amplitude * wave_number;
    reach = (wave_height(centre[0]) - centre[1]) / std::sqrt(1.0 + steepest * steepest);
  } else if (kind == ShapeKind::plane) {
    // Measures to the unbounded plane, which is no farther than the part plane_distance uses.
    const auto n = plane_normal();
    reach = plane_offset() - (n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2]);
  } else {
    reach = shape_signed_distance(kind, centre[0], centre[1], centre[2]);
  }
  // The small margin sends boxes that nearly touch the interface to the integration, so rounding
  // cannot misplace them.
  if (reach > half_diagonal * 1.000001) return 1;
  if (reach < -half_diagonal * 1.000001) return -1;
  return 0;
}

// The distance to the wave's part over x in [0, 1] (the part the cube holds).
double wave_distance(double x, double y) {
  // The wave point straight above or below is at distance reach, so the nearest one is sought
  // within reach of x. A scan of 65 points picks the right dip among several, then bisection
  // refines it. x must lie in [0, 1].
  const double below = wave_height(x) - y;
  const double reach = std::fabs(below);
  if (reach == 0.0) return 0.0;
  const auto squared = [&](double t) {
    const double dy = wave_height(t) - y;
    return (t - x) * (t - x) + dy * dy;
  };
  const auto derivative = [&](double t) {
    return 2.0 * (t - x) + 2.0 * (wave_height(t) - y) * wave_slope(t);
  };
  constexpr int samples = 64;
  const double from = std::max(x - reach, 0.0);
  const double to = std::min(x + reach, 1.0);
  const double step = (to - from) / samples;
  double best_t = std::clamp(x, 0.0, 1.0);
  double best = squared(best_t);
  for (int s = 0; s <= samples; ++s) {
    const double t = from + s * step;
    if (const double d = squared(t); d < best) {
      best = d;
      best_t = t;
    }
  }
  double lo = std::max(best_t - step, 0.0);
  double hi = std::min(best_t + step, 1.0);
  // A falling start and a rising end bracket a minimum. Where the nearest point is an end of [0,
  // 1] this can fail, and the sampled best stands.
  if (derivative(lo) < 0.0 && derivative(hi) > 0.0) {
    for (int k = 0; k < 100; ++k) {
      const double mid = 0.5 * (lo + hi);
      (derivative(mid) < 0.0 ? lo : hi) = mid;
    }
    best = std::min(best, squared(0.5 * (lo + hi)));
  }
  const double distance = std::sqrt(best);
  return below > 0.0 ? distance : -distance;
}

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Clamping t to [0, 1] makes an end point the nearest one when the foot falls outside the segment.
// The ends must differ, as their squared distance is the divisor.
double segment_distance(const Vec& a, const Vec& b, const Vec& p) {
  const Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Vec ap{p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double t = std::clamp(dot(ap, d) / dot(d, d), 0.0, 1.0);
  const Vec gap{ap[0] - t * d[0], ap[1] - t * d[1], ap[2] - t * d[2]};
  return std::sqrt(dot(gap, gap));
}

// The distance to the plane's part within the cube: to the plane where the
// foot of the point lies in the cube, else to the edge of that polygon.
double plane_distance(const Vec& p) {
  const Vec n = plane_normal();
  const double c = plane_offset();
  // Signed height over the plane along the unit normal, so it is negative on the +1 side and the
  // results flip its sign.
  const double above = dot(n, p) - c;
  const Vec foot{p[0] - above * n[0], p[1] - above * n[1], p[2] - above * n[2]};
  const bool inside =
      std::all_of(foot.begin(), foot.end(), [](double v) { return v >= 0.0 && v <= 1.0; });
  if (inside) return -above;
  std::vector<Vec> corners;
  // Visits the cube's twelve edges, four along each axis: the bits of edge set the two fixed
  // coordinates and the plane equation gives the third. The constants above yield five corners.
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (int edge = 0; edge < 4; ++edge) {
      Vec q{};
      q[u] = edge & 1 ? 1.0 : 0.0;
      q[v] = edge & 2 ? 1.0 : 0.0;
      q[axis] = (c - n[u] * q[u] - n[v] * q[v]) / n[axis];
      if (q[axis] >= 0.0 && q[axis] <= 1.0) corners.push_back(q);
    }
  }
  Vec centre{};
  for (const Vec& q : corners) {
    for (int i = 0; i < 3; ++i) centre[i] += q[i] / static_cast<double>(corners.size());
  }
  const Vec first{corners[0][0] - centre[0], corners[0][1] - centre[1], corners[0][2] - centre[2]};
  // The cross product of the normal and first, at right angles to both and as long as first. The
  // two span the plane, so atan2 gives angles about the centre, and sorting by them puts the
  // corners in order round the polygon.
  const Vec side{n[1] * first[2] - n[2] * first[1], n[2] * first[0] - n[0] * first[2],
                 n[0] * first[1] - n[1] * first[0]};
  const auto angle = [&](const Vec& q) {
    const Vec r{q[0] - centre[0], q[1] - centre[1], q[2] - centre[2]};
    return std::atan2(dot(r, side), dot(r, first));
  };
  std::sort(corners.begin(), corners.end(),
            [&](const Vec& a, const Vec& b) { return angle(a) < angle(b); });
  // Starts with the closing side, from the last corner back to the first, which the loop leaves
  // out.
  double nearest = segment_distance(corners.back(), corners.front(), p);
  for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
    nearest = std::min(nearest, segment_distance(corners[k], corners[k + 1], p));
  }
  return above < 0.0 ? nearest : -nearest;
}

void append_nine_digits(std::string& out, double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
  out.append(text, end.ptr);
}

}  // namespace

ShapeKind parse_shape_kind(std::string_view name) {
  if (name == "plane") return ShapeKind::plane;
  if (name == "sphere") return ShapeKind::sphere;
  if (name == "wave") return ShapeKind::wave;
  throw ToolError("unknown shape '" + std::string(name) + "' (plane, sphere or wave)");
}

std::string shape_name(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::plane:
      return "plane";
    case ShapeKind::sphere:
      return "sphere";
    case ShapeKind::wave:
      break;
  }
  return "wave";
}

// The feature is a quarter of the cube's side, so 4 * N cells a side put N across it: N = 25 makes
// 100.
ShapeSample shape_sample(ShapeKind kind, int feature_cells, bool stretched) {
  return ShapeSample{kind, shape_grid(4 * feature_cells, stretched)};
}

std::uint64_t shape_rows(const ShapeSample& sample) {
  return static_cast<std::uint64_t>(sample.grid.cells(0) * sample.grid.cells(1) *
                                    sample.grid.cells(2));
}

double shape_signed_distance(ShapeKind kind, double x, double y, double z) {
  switch (kind) {
    case ShapeKind::plane:
      return plane_distance({x, y, z});
    case ShapeKind::sphere:
      return sphere_radius - std::sqrt((x - sphere_centre[0]) * (x - sphere_centre[0]) +
                                       (y - sphere_centre[1]) * (y - sphere_centre[1]) +
                                       (z - sphere_centre[2]) * (z - sphere_centre[2]));
    case ShapeKind::wave:
      break;
  }
  return wave_distance(x, y);
}

// The fraction of the box on the +1 side, from 0 to 1. The box must have positive widths, since
// its volume is a divisor.
double shape_fraction(ShapeKind kind, const double (&low)[3], const double (&high)[3]) {
  if (const int side = clear_side(kind, low, high); side != 0) return side > 0 ? 1.0 : 0.0;
  std::vector<double> cuts{low[2], high[2]};
  for (const double e : slice_events(kind, low, high)) {
    if (e > low[2] && e < high[2]) cuts.push_back(e);
  }
  std::sort(cuts.begin(), cuts.end());
  const double volume = (high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]);
  double liquid = 0.0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double a = cuts[k];
    const double b = cuts[k + 1];
    // Events can coincide and leave pieces of no height.
    if (!(b > a)) continue;
    const double fa = slice_area(kind, a, low, high);
    const double fm = slice_area(kind, 0.5 * (a + b), low, high);
    const double fb = slice_area(kind, b, low, high);
    const double whole = (b - a) / 6.0 * (fa + 4.0 * fm + fb);
    liquid += simpson(kind, low, high, a, b, fa, fm, fb, whole, 1e-12 * volume, 24);
  }
  // Keeps rounding from taking the phase outside -1 to 1.
  return std::clamp(liquid / volume, 0.0, 1.0);
}

// x runs fastest, then y, then z: with 4 cells a side, index 27 is cell (3, 2, 1). The index must
// be below shape_rows.
ShapeRow shape_row(const ShapeSample& sample, std::uint64_t index) {
  const ShapeGrid& grid = sample.grid;
  const std::uint64_t n0 = grid.cells(0);
  const std::uint64_t n1 = grid.cells(1);
  const std::size_t at[3] = {static_cast<std::size_t>(index % n0),
                             static_cast<std::size_t>((index / n0) % n1),
                             static_cast<std::size_t>(index / (n0 * n1))};
  double low[3];
  double high[3];
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = grid.faces[axis][at[axis]];
    high[axis] = grid.faces[axis][at[axis] + 1];
  }
  ShapeRow row;
  row.x = 0.5 * (low[0] + high[0]);
  row.y = 0.5 * (low[1] + high[1]);
  row.z = 0.5 * (low[2] + high[2]);
  row.weight = (high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]);
  row.phase = 2.0 * shape_fraction(sample.kind, low, high) - 1.0;
  return row;
}

// Appends nine columns without clearing out, so rows can gather in one buffer; a row may read
// 0.125 0.125 0.125 0 0 0 0.015625 1 0.
void append_shape_line(std::string& out, const ShapeRow& row) {
  for (const double value : {row.x, row.y, row.z}) {
    append_nine_digits(out, value);
    out += ' ';
  }
  out += "0 0 0 ";
  append_nine_digits(out, row.weight);
  out += ' ';
  append_nine_digits(out, row.phase);
  out += " 0\n";
}

}  // namespace vof::generate
