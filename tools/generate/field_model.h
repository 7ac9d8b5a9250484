#pragma once

// A VOF-like snapshot on a regular nx x ny x nz grid over the unit cube:
// liquid (phase 1) below an inclined, wavy interface y = h(x, z), gas
// (phase -1) above it, and the cells the interface passes through marked
// as interface cells (phase 0, a few with a fractional value). The grid
// is uniform in x and z and finer in the middle of the y range, so cell
// volumes differ. The interface rises with x into the upper third of the
// y range, which gives a finite x cut-off in the distance tool.

#include <cstdint>
#include <string>

namespace vof::generate {

struct Grid {
  std::int64_t nx;
  std::int64_t ny;
  std::int64_t nz;
  std::int64_t rows() const { return nx * ny * nz; }
};

// A near-cubic grid with about `rows` cells (ny = nz, nx takes the rest).
Grid grid_for_rows(std::int64_t rows);

// Throws ToolError when the grid is too small or too large to generate.
void check_grid(const Grid& grid);

// One row of the distance tool's input table.
struct FieldRow {
  double x, y, z, u, v, w, weight, phase, area;
};

// The row of cell `index`, x varying fastest, then y, then z.
FieldRow field_row(const Grid& grid, std::uint64_t seed, std::uint64_t index);

// The row as one line of nine numbers, "%g"-like, ending in a newline.
void append_field_line(std::string& out, const FieldRow& row);

// Arguments that suit this geometry: the distance tool's z spacing and
// reach, and the statistics tool's bin half-width and distance scale.
struct FieldArguments {
  double z_spacing;
  double max_distance;
  double half_width;
  double distance_scale;
};

FieldArguments field_arguments(const Grid& grid);

}  // namespace vof::generate
