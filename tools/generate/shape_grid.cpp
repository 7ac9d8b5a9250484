/*
 * Builds the grid one axis at a time: relative widths first, then running sums scaled so that the
 * faces go from 0 to 1.
 */
#include "tools/generate/shape_grid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vof::generate {

namespace {

constexpr double swing = 0.33;
constexpr double period_cells = 12.0;

std::vector<double> axis_faces(int n, bool stretched, int axis) {
  std::vector<double> widths(static_cast<std::size_t>(n), 1.0);
  if (stretched) {
    // Shifts the swing by a third of its period from one axis to the next, so the axes do not
    // share one pattern of widths.
    const double offset = 2.0 * std::numbers::pi * axis / 3.0;
    for (int i = 0; i < n; ++i) {
      widths[static_cast<std::size_t>(i)] =
          1.0 + swing * std::sin(2.0 * std::numbers::pi * i / period_cells + offset);
    }
  }
  double total = 0.0;
  for (const double w : widths) total += w;
  std::vector<double> faces(static_cast<std::size_t>(n) + 1, 0.0);
  double sum = 0.0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    sum += widths[i];
    faces[i + 1] = sum / total;
  }
  faces.back() = 1.0;
  return faces;
}

}  // namespace

ShapeGrid shape_grid(int cells_per_axis, bool stretched) {
  ShapeGrid grid;
  for (int axis = 0; axis < 3; ++axis)
    grid.faces[axis] = axis_faces(cells_per_axis, stretched, axis);
  return grid;
}

// Taking both quotients keeps the result at 1 or more; a single cell along an axis has no
// neighbour and adds nothing.
double largest_width_ratio(const ShapeGrid& grid) {
  double largest = 1.0;
  for (const auto& faces : grid.faces) {
    for (std::size_t i = 1; i + 1 < faces.size(); ++i) {
      const double a = faces[i] - faces[i - 1];
      const double b = faces[i + 1] - faces[i];
      largest = std::max({largest, a / b, b / a});
    }
  }
  return largest;
}

}  // namespace vof::generate
