#pragma once

// The structured grid behind a table, found from the coordinates alone: the
// distinct centre coordinates along each axis (the grid lines), each line's
// cell width, and the row at each lattice point. A rectilinear grid, uniform
// or stretched, is recovered exactly; on any other table the lattice is
// sparse, neighbours are missing and the widths are only estimates.

#include <array>
#include <cstdint>
#include <vector>

#include "vof_distance/surface_distance.h"

namespace vof {

inline constexpr std::uint32_t no_row = 0xFFFFFFFFu;

struct SurfaceLattice {
  // Ascending distinct centre coordinates of the rows in the lattice.
  std::array<std::vector<double>, 3> lines;
  // The cell width across each line; NaN where an axis has one line only.
  std::array<std::vector<double>, 3> widths;
  // Dense: row_at[i + n0 * (j + n1 * k)]; else sparse, sorted by (k, j, i).
  bool dense = false;
  std::vector<std::uint32_t> row_at;
  struct Entry {
    std::uint32_t k, j, i, row;
  };
  std::vector<Entry> entries;
};

using LatticeIndex = std::array<std::int64_t, 3>;

// Whether a row takes part in the lattice: finite position, phase not NaN.
bool lattice_member(const SurfaceColumns& rows, std::size_t row);

SurfaceLattice build_surface_lattice(const SurfaceColumns& rows, unsigned threads);

// The line index of a coordinate on one axis, -1 when it is no line.
std::int64_t line_of(const SurfaceLattice& lattice, int axis, double coordinate);

// The row at a lattice point (the first in table order when several rows share it), or no_row;
// indices outside the lattice give no_row.
std::uint32_t row_at(const SurfaceLattice& lattice, const LatticeIndex& index);

// Cell widths from the spacings of the centres: for cells whose faces lie
// midway between centres' faces, width_i + width_{i+1} = 2 * spacing_i, and
// the four-spacing formula is exact up to the third derivative of a smooth
// stretching. Public for the tests.
std::vector<double> widths_from_lines(const std::vector<double>& lines);

}  // namespace vof
