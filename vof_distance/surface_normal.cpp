#include "vof_distance/surface_normal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "vof_distance/surface_fit.h"

namespace vof {

namespace {

// A fraction this close to 1 (or 0) counts as a full (or empty) end of a column.
constexpr double column_end_tolerance = 1e-3;
constexpr int column_reach = 3;

std::optional<double> fraction_at(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                  const LatticeIndex& at) {
  const std::uint32_t row = row_at(lattice, at);
  if (row == no_row) return std::nullopt;
  return phase_fraction(rows.phase[row]);
}

bool has_line(const SurfaceLattice& lattice, int axis, std::int64_t line) {
  return line >= 0 && line < static_cast<std::int64_t>(lattice.lines[axis].size());
}

// The coordinate of line `line` on an axis, the cell's own where there is none.
double line_or_own(const SurfaceLattice& lattice, int axis, std::int64_t line, std::int64_t own) {
  return lattice.lines[axis][static_cast<std::size_t>(has_line(lattice, axis, line) ? line : own)];
}

LatticeIndex shifted(LatticeIndex at, int axis, std::int64_t by) {
  at[axis] += by;
  return at;
}

// The fraction at a lattice point, the nearest point's inside the grid
// for one beyond its edge (the fraction carried on across the edge
// unchanged), or nullopt when the lattice has no row there.
std::optional<double> edge_fraction_at(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                       LatticeIndex at) {
  for (int axis = 0; axis < 3; ++axis) {
    const auto last = static_cast<std::int64_t>(lattice.lines[axis].size()) - 1;
    at[axis] = std::clamp<std::int64_t>(at[axis], 0, last);
  }
  return fraction_at(lattice, rows, at);
}

// The column's cells along `axis` within reach of `line` and inside the grid.
std::pair<std::int64_t, std::int64_t> column_span(const SurfaceLattice& lattice, int axis,
                                                  std::int64_t line) {
  const auto last = static_cast<std::int64_t>(lattice.lines[axis].size()) - 1;
  return {std::max<std::int64_t>(line - column_reach, 0),
          std::min<std::int64_t>(line + column_reach, last)};
}

// The +1 phase's length in the column through `at` along `axis` over the
// lines [first, last], from the column's full end; nullopt when a cell is
// missing or an end is not full (or empty) as `high_side_full` says.
std::optional<double> column_height(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                    LatticeIndex at, int axis, bool high_side_full,
                                    std::pair<std::int64_t, std::int64_t> span) {
  double height = 0.0;
  for (std::int64_t line = span.first; line <= span.second; ++line) {
    LatticeIndex cell = at;
    cell[axis] = line;
    const std::optional<double> f = fraction_at(lattice, rows, cell);
    if (!f) return std::nullopt;
    const bool full_end = (line == span.second) == high_side_full;
    if (line == span.first || line == span.second) {
      if (full_end ? *f < 1.0 - column_end_tolerance : *f > column_end_tolerance) {
        return std::nullopt;
      }
    }
    height += *f * lattice.widths[axis][static_cast<std::size_t>(cell[axis])];
  }
  return height;
}

std::optional<Point> height_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                     const LatticeIndex& at, const Point& rough, int axis) {
  if (!(std::fabs(rough[axis]) > 0.0)) return std::nullopt;
  // Near the grid's edge the columns stop at it, all at the same lines.
  const auto span = column_span(lattice, axis, at[axis]);
  if (span.second - span.first < 2) return std::nullopt;
  const bool high_side_full = rough[axis] > 0.0;
  Point gradient{};
  gradient[axis] = high_side_full ? 1.0 : -1.0;
  for (const int side : {(axis + 1) % 3, (axis + 2) % 3}) {
    // Central differences of the heights, one-sided at the grid's edge.
    const bool before = has_line(lattice, side, at[side] - 1);
    const bool after = has_line(lattice, side, at[side] + 1);
    if (!before && !after) {
      gradient[side] = 0.0;
      continue;
    }
    const std::int64_t from = before ? -1 : 0;
    const std::int64_t to = after ? 1 : 0;
    const auto low =
        column_height(lattice, rows, shifted(at, side, from), axis, high_side_full, span);
    const auto high =
        column_height(lattice, rows, shifted(at, side, to), axis, high_side_full, span);
    if (!low || !high) return std::nullopt;
    const auto& lines = lattice.lines[side];
    const double width = lines[static_cast<std::size_t>(at[side] + to)] -
                         lines[static_cast<std::size_t>(at[side] + from)];
    // The interface lies at the full end's face + height (full below) or
    // - height (full above); either way the gradient's component along
    // `side` is the height's slope.
    gradient[side] = (*high - *low) / width;
  }
  return gradient;
}

}  // namespace

double phase_fraction(double phase) { return std::clamp(0.5 * (phase + 1.0), 0.0, 1.0); }

Point difference_gradient_plain(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                const LatticeIndex& at, double fraction) {
  static constexpr double weight[3] = {1.0, 2.0, 1.0};
  Point gradient{};
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const double span = line_or_own(lattice, axis, at[axis] + 1, at[axis]) -
                        line_or_own(lattice, axis, at[axis] - 1, at[axis]);
    if (!(span > 0.0)) continue;
    double sum = 0.0;
    for (int du = -1; du <= 1; ++du) {
      for (int dv = -1; dv <= 1; ++dv) {
        LatticeIndex side = shifted(shifted(at, u, du), v, dv);
        const double high =
            edge_fraction_at(lattice, rows, shifted(side, axis, 1)).value_or(fraction);
        const double low =
            edge_fraction_at(lattice, rows, shifted(side, axis, -1)).value_or(fraction);
        sum += weight[du + 1] * weight[dv + 1] * (high - low);
      }
    }
    gradient[axis] = sum / (16.0 * span);
  }
  return gradient;
}

Point difference_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                          const LatticeIndex& at, double fraction) {
  std::array<std::size_t, 3> size{};
  for (int axis = 0; axis < 3; ++axis) {
    size[axis] = lattice.lines[axis].size();
    if (!lattice.dense || at[axis] < 1 || at[axis] + 2 > static_cast<std::int64_t>(size[axis])) {
      return difference_gradient_plain(lattice, rows, at, fraction);
    }
  }
  // Inside the lattice no index is clamped: the fraction at offset d is the
  // row's at the point, or the cell's own where the lattice has none.
  const std::array<std::ptrdiff_t, 3> stride{1, static_cast<std::ptrdiff_t>(size[0]),
                                             static_cast<std::ptrdiff_t>(size[0] * size[1])};
  const std::ptrdiff_t centre = at[0] + stride[1] * at[1] + stride[2] * at[2];
  double near[3][3][3];  // near[dx + 1][dy + 1][dz + 1]
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dz = -1; dz <= 1; ++dz) {
        const std::uint32_t row = lattice.row_at[static_cast<std::size_t>(
            centre + dx * stride[0] + dy * stride[1] + dz * stride[2])];
        near[dx + 1][dy + 1][dz + 1] = row == no_row ? fraction : phase_fraction(rows.phase[row]);
      }
    }
  }
  const auto at_offset = [&](const std::array<int, 3>& d) {
    return near[d[0] + 1][d[1] + 1][d[2] + 1];
  };
  static constexpr double weight[3] = {1.0, 2.0, 1.0};
  Point gradient{};
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const auto& lines = lattice.lines[axis];
    const auto i = static_cast<std::size_t>(at[axis]);
    const double span = lines[i + 1] - lines[i - 1];
    if (!(span > 0.0)) continue;
    double sum = 0.0;
    for (int du = -1; du <= 1; ++du) {
      for (int dv = -1; dv <= 1; ++dv) {
        std::array<int, 3> d{};
        d[u] = du;
        d[v] = dv;
        d[axis] = 1;
        const double high = at_offset(d);
        d[axis] = -1;
        const double low = at_offset(d);
        sum += weight[du + 1] * weight[dv + 1] * (high - low);
      }
    }
    gradient[axis] = sum / (16.0 * span);
  }
  return gradient;
}

std::optional<Point> column_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                                     const LatticeIndex& at, const Point& rough) {
  // The columns along the axis the gradient follows most, else (near the
  // grid's edge, where a column can stop short of a full cell) along the next.
  std::array<int, 3> axes{0, 1, 2};
  std::stable_sort(axes.begin(), axes.end(),
                   [&](int a, int b) { return std::fabs(rough[a]) > std::fabs(rough[b]); });
  for (const int axis : axes) {
    if (const auto heights = height_gradient(lattice, rows, at, rough, axis)) return heights;
  }
  return std::nullopt;
}

Point interface_gradient(const SurfaceLattice& lattice, const SurfaceColumns& rows,
                         const LatticeIndex& at, double fraction, bool plain) {
  const Point rough = plain ? difference_gradient_plain(lattice, rows, at, fraction)
                            : difference_gradient(lattice, rows, at, fraction);
  if (auto heights = column_gradient(lattice, rows, at, rough)) return *heights;
  // At the grid's edge the differences take the missing layer as a copy of
  // the edge's: the fit to the neighbours present is not misled so.
  for (int axis = 0; axis < 3; ++axis) {
    const auto last = static_cast<std::int64_t>(lattice.lines[axis].size()) - 1;
    if (last > 0 && (at[axis] == 0 || at[axis] == last)) {
      return fitted_gradient(lattice, rows, at, fraction, rough);
    }
  }
  return rough;
}

}  // namespace vof
