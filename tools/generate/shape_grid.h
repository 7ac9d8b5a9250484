#pragma once

// The grids of the shape samples: the unit cube cut into n cells along each
// axis, of equal widths or smoothly stretched ones whose widths swing by a
// third either way over twelve cells, so that neighbouring cells differ by
// up to a fifth.

#include <array>
#include <vector>

namespace vof::generate {

struct ShapeGrid {
  // faces[axis][i] and faces[axis][i + 1] bound cell i along the axis.
  std::array<std::vector<double>, 3> faces;
  std::size_t cells(int axis) const { return faces[axis].size() - 1; }
};

ShapeGrid shape_grid(int cells_per_axis, bool stretched);

// The largest ratio of neighbouring widths along any axis.
double largest_width_ratio(const ShapeGrid& grid);

}  // namespace vof::generate
