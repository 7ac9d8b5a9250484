/*
 * Computes a snapshot cell by cell, each row following from the grid, the seed and the cell's
 * index, so rows can be made in any order. A grid, given or derived from a row count, should pass
 * check_grid before its cells are asked for. field_row then places the cell, compares it with the
 * interface under its centre to set phase and area, and takes the velocity from the distance to
 * that interface. append_field_line turns the result into text.
 */
#include "tools/generate/field_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/tool_error.h"
#include "tools/generate/flow_profile.h"
#include "tools/generate/splitmix64.h"
#include "tools/generate/text_number.h"

namespace vof::generate {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// The mapping of the uniform coordinate t in [0, 1] to y: monotone, with
// cells three times finer in the middle than at the walls.
double stretched_y(double t) { return t + 0.5 * std::sin(two_pi * t) / two_pi; }

struct Surface {
  double height;  // h(x, z)
  double slope_x;
  double slope_z;
};

// The slopes are the derivatives of the height formula worked out by hand, so a change to one must
// be carried into the others. The height stays between 0.22 and 0.83 over the unit square, clear
// of both walls.
Surface interface_at(double x, double z) {
  const double wave = two_pi * (1.5 * x + z);
  Surface s;
  s.height = 0.30 + 0.45 * x + 0.05 * std::sin(wave) + 0.03 * std::cos(2.0 * two_pi * z);
  s.slope_x = 0.45 + 0.05 * 1.5 * two_pi * std::cos(wave);
  s.slope_z = 0.05 * two_pi * std::cos(wave) - 0.03 * 2.0 * two_pi * std::sin(2.0 * two_pi * z);
  return s;
}

// Share of the interface's rise [low, high] over the cell footprint that
// lies inside [y_low, y_high): the cell's part of the column's interface.
double share_in_cell(double low, double high, double y_low, double y_high, double height) {
  // A level interface has no rise to divide by. The half-open test then gives a height lying on a
  // shared face to one cell only.
  if (high <= low) return (y_low <= height && height < y_high) ? 1.0 : 0.0;
  // For a rise of 0.4 to 0.6 and a cell from 0.5 to 0.7 the overlap is 0.1 and the share 0.5.
  const double overlap = std::min(high, y_high) - std::max(low, y_low);
  return std::max(overlap, 0.0) / (high - low);
}

// Mostly 0; a few cut cells carry their liquid fraction mapped to (-1, 1).
double cut_cell_phase(double liquid_fraction, RowRandom& random) {
  if (random.uniform() >= 0.04) return 0.0;
  // The marker moves in steps of 0.05: a fraction of 0.83 gives 0.66, then 13 / 20 = 0.65. The
  // clamp keeps a full or empty fraction off 1 and -1, which mean pure liquid and gas.
  const double marker = std::round((2.0 * liquid_fraction - 1.0) * 20.0) / 20.0;
  return std::clamp(marker, -0.95, 0.95);
}

}  // namespace

Grid grid_for_rows(std::int64_t rows) {
  if (rows < 1) throw ToolError("the row count must be positive");
  // The floor of 3 matches what check_grid demands of ny. The cell count is therefore only near
  // the request: 10 rows give 1 x 3 x 3 = 9.
  const auto side = std::max<std::int64_t>(3, std::llround(std::cbrt(static_cast<double>(rows))));
  const auto nx = std::max<std::int64_t>(
      1, std::llround(static_cast<double>(rows) / static_cast<double>(side * side)));
  return Grid{nx, side, side};
}

void check_grid(const Grid& grid) {
  if (grid.nx < 1 || grid.ny < 3 || grid.nz < 1) {
    throw ToolError("the grid needs nx >= 1, ny >= 3 and nz >= 1");
  }
  // Multiplied as doubles, because the integer product could overflow before it is compared with
  // the limit.
  const double rows =
      static_cast<double>(grid.nx) * static_cast<double>(grid.ny) * static_cast<double>(grid.nz);
  if (rows > 1e11) throw ToolError("the grid has too many cells (" + std::to_string(rows) + ")");
}

FieldRow field_row(const Grid& grid, std::uint64_t seed, std::uint64_t index) {
  const auto nx = static_cast<std::uint64_t>(grid.nx);
  const auto ny = static_cast<std::uint64_t>(grid.ny);
  // On a 4 x 5 x 5 grid index 47 gives i = 3, j = 11 % 5 = 1 and k = 47 / 20 = 2.
  const std::uint64_t i = index % nx;
  const std::uint64_t j = (index / nx) % ny;
  const std::uint64_t k = index / (nx * ny);

  const double dx = 1.0 / static_cast<double>(grid.nx);
  const double dz = 1.0 / static_cast<double>(grid.nz);
  const double y_low = stretched_y(static_cast<double>(j) / static_cast<double>(grid.ny));
  // The upper face uses the same expression as the next cell's lower face, so neighbours meet
  // exactly, with no gap or overlap.
  const double y_high = stretched_y(static_cast<double>(j + 1) / static_cast<double>(grid.ny));

  FieldRow row;
  row.x = (static_cast<double>(i) + 0.5) * dx;
  row.y = 0.5 * (y_low + y_high);
  row.z = (static_cast<double>(k) + 0.5) * dz;
  row.weight = dx * (y_high - y_low) * dz;

  const Surface s = interface_at(row.x, row.z);
  // Half the height change of the tangent plane across the footprint: at the corners the plane
  // reaches at most this far above or below the centre's height.
  const double rise = 0.5 * (std::fabs(s.slope_x) * dx + std::fabs(s.slope_z) * dz);
  // The factor by which the sloping surface exceeds its footprint in area; dividing a vertical
  // offset by it gives the distance to the tangent plane.
  const double tilt = std::pow(1.0 + s.slope_x * s.slope_x + s.slope_z * s.slope_z, 0.5);
  const bool cut = y_low <= s.height + rise && y_high > s.height - rise;

  RowRandom random(seed, index);
  if (cut) {
    const double liquid = std::clamp((s.height - y_low) / (y_high - y_low), 0.0, 1.0);
    // This draws from the row's random stream before flow_at does, so changing the number of draws
    // here changes the velocities of cut cells.
    row.phase = cut_cell_phase(liquid, random);
    row.area =
        dx * dz * tilt * share_in_cell(s.height - rise, s.height + rise, y_low, y_high, s.height);
  } else {
    row.phase = row.y < s.height ? 1.0 : -1.0;
    row.area = 0.0;
  }
  // Positive above the interface, the gas side, as flow_at expects.
  const Velocity velocity = flow_at((row.y - s.height) / tilt, random);
  row.u = velocity.u;
  row.v = velocity.v;
  row.w = velocity.w;
  return row;
}

void append_field_line(std::string& out, const FieldRow& row) {
  for (const double value : {row.x, row.y, row.z, row.u, row.v, row.w, row.weight, row.phase}) {
    append_g(out, value);
    out += ' ';
  }
  append_g(out, row.area);
  out += '\n';
}

FieldArguments field_arguments(const Grid& grid) {
  FieldArguments a;
  a.z_spacing = 1.0 / static_cast<double>(grid.nz);  // the z layers are the bands
  a.max_distance = 0.1;                              // a tenth of the domain
  a.half_width = 0.005;
  a.distance_scale = 0.1;  // bin centres then span the kept distances
  return a;
}

}  // namespace vof::generate
