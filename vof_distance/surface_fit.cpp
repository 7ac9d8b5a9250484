#include "vof_distance/surface_fit.h"

#include <cmath>
#include <utility>
#include <vector>

#include "vof_distance/surface_normal.h"
#include "vof_distance/surface_plane_cut.h"

namespace vof {

namespace {

struct Box {
  Point low;
  Point widths;
  double fraction;
};

// The cell's box from the lattice; false when a width is unknown.
bool lattice_box(const SurfaceLattice& lattice, const LatticeIndex& at, Box& box) {
  for (int axis = 0; axis < 3; ++axis) {
    const auto line = static_cast<std::size_t>(at[axis]);
    box.widths[axis] = lattice.widths[axis][line];
    if (!(box.widths[axis] > 0.0) || !std::isfinite(box.widths[axis])) return false;
    box.low[axis] = lattice.lines[axis][line] - 0.5 * box.widths[axis];
  }
  return true;
}

// The +1 side of the plane normal to `gradient` that cuts `own`'s fraction,
// as k . p <= limit.
struct HalfSpace {
  Point k;
  double limit;
};

HalfSpace cutting_half_space(const Box& own, const Point& gradient) {
  const CutNormal a = cut_normal(
      {gradient[0] * own.widths[0], gradient[1] * own.widths[1], gradient[2] * own.widths[2]});
  const double alpha = cut_constant(a, own.fraction);
  // In the cell's unit cube, turned over along the axes where the +1 side
  // grows, the +1 side is a . q <= alpha.
  HalfSpace h{{}, alpha};
  for (int i = 0; i < 3; ++i) {
    const bool turned = gradient[i] > 0.0;
    h.k[i] = (turned ? -a[i] : a[i]) / own.widths[i];
    if (turned) h.limit -= a[i];
    h.limit += h.k[i] * own.low[i];
  }
  return h;
}

// The share of the box on the +1 side of the half-space.
double share_of(const HalfSpace& h, const Box& box) {
  Point b{};
  double limit = h.limit;
  double size = 0.0;
  for (int i = 0; i < 3; ++i) {
    b[i] = h.k[i] * box.widths[i];
    limit -= h.k[i] * box.low[i];
    if (b[i] < 0.0) limit -= b[i];
    size += std::fabs(b[i]);
  }
  if (!(size > 0.0)) return limit >= 0.0 ? 1.0 : 0.0;
  return cut_volume(cut_normal(b), limit / size);
}

double mismatch(const Box& own, const std::vector<Box>& around, const Point& gradient) {
  const HalfSpace h = cutting_half_space(own, gradient);
  double sum = 0.0;
  for (const Box& box : around) {
    const double gap = share_of(h, box) - box.fraction;
    sum += gap * gap;
  }
  return sum;
}

Point unit(const Point& v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / length, v[1] / length, v[2] / length};
}

Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Two unit vectors across n.
std::pair<Point, Point> across(const Point& n) {
  const Point axis = std::fabs(n[0]) < 0.6 ? Point{1.0, 0.0, 0.0} : Point{0.0, 1.0, 0.0};
  const Point u = unit(cross(n, axis));
  return {u, cross(n, u)};
}

}  // namespace

Point fitted_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                      const LatticeIndex& at, double fraction, const Point& rough) {
  const double length = std::sqrt(rough[0] * rough[0] + rough[1] * rough[1] + rough[2] * rough[2]);
  Box own{{}, {}, fraction};
  if (!(length > 0.0) || !lattice_box(lattice, at, own)) return rough;
  std::vector<Box> around;
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0 && dz == 0) continue;
        const LatticeIndex next{at[0] + dx, at[1] + dy, at[2] + dz};
        const std::uint32_t row = row_at(lattice, next);
        Box box{};
        if (row == no_row || !lattice_box(lattice, next, box)) continue;
        box.fraction = phase_fraction(rows.phase[row]);
        around.push_back(box);
      }
    }
  }
  if (around.size() < 4) return rough;
  // Steps across the direction, halved when none of the four lowers the
  // mismatch, down to a ten-thousandth of a radian.
  Point n = unit(rough);
  double best = mismatch(own, around, n);
  double step = 0.25;
  for (int tries = 0; tries < 400 && step > 1e-4; ++tries) {
    const auto [u, v] = across(n);
    bool moved = false;
    for (const auto& [d, s] :
         {std::pair{u, 1.0}, std::pair{u, -1.0}, std::pair{v, 1.0}, std::pair{v, -1.0}}) {
      const Point trial =
          unit({n[0] + s * step * d[0], n[1] + s * step * d[1], n[2] + s * step * d[2]});
      const double m = mismatch(own, around, trial);
      if (m < best) {
        best = m;
        n = trial;
        moved = true;
        break;
      }
    }
    if (!moved) step *= 0.5;
  }
  return n;
}

}  // namespace vof
