#pragma once

// Samples with a known interface, for measuring the distances to the
// reconstructed interface: a tilted plane, a sphere (a drop) and a sine
// wave over the unit cube, each with the +1 phase on its inner (lower)
// side. The feature (the sphere's radius, a quarter of the wave's length)
// is a quarter of the cube, `cells` cells across; the grid has 4 * cells
// cells along each axis. Each cell's fraction of the +1 phase is the
// integral of the analytic slice areas, exact to far better than 1e-6, and
// its phase is 2f - 1 (exactly -1 or 1 when the cell is clear of the interface).

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/generate/shape_grid.h"

namespace vof::generate {

enum class ShapeKind { plane, sphere, wave };

// Throws ToolError for a name other than plane, sphere, wave.
ShapeKind parse_shape_kind(std::string_view name);

std::string shape_name(ShapeKind kind);

struct ShapeSample {
  ShapeKind kind;
  ShapeGrid grid;
};

ShapeSample shape_sample(ShapeKind kind, int feature_cells, bool stretched);

struct ShapeRow {
  double x, y, z, weight, phase;
};

// Cell `index`, x varying fastest, then y, then z.
ShapeRow shape_row(const ShapeSample& sample, std::uint64_t index);

std::uint64_t shape_rows(const ShapeSample& sample);

// The analytic signed distance of a point to the interface's part within the
// cube (the part a sample holds), positive on the +1 side.
double shape_signed_distance(ShapeKind kind, double x, double y, double z);

// The +1 phase's share of the box [low, high].
double shape_fraction(ShapeKind kind, const double (&low)[3], const double (&high)[3]);

// The row as the nine-column line (zero velocity and area), nine significant digits.
void append_shape_line(std::string& out, const ShapeRow& row);

}  // namespace vof::generate
