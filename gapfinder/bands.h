#pragma once

// Picking out the interface vectors of the z-sorted table and filing them in
// bands of nearly equal z. A row is an interface vector when its phase is
// neither -1 nor 1 (a NaN phase passes) and its x is at least x_cutoff. A
// vector stays in the current band while 1e-4 * |z| >= |z - z_ref| for its
// own z and the z that opened the band; otherwise it opens the next band.
// Band 0 opens at the z of row 0, interface vector or not, and is the only
// band that can be empty.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gapfinder/band_index.h"
#include "gapfinder/plain_row.h"
#include "gapfinder/side_rows.h"
#include "gapfinder/table_row.h"

namespace vof::gapfinder {

inline bool is_interface_vector(const TableRow& row, double x_cutoff) {
  return is_interface_row(row) && row.x >= x_cutoff;
}

inline bool stays_in_band(double z, double z_ref) {
  return 1e-4 * std::abs(z) >= std::abs(z - z_ref);
}

struct Bands {
  BandIndex index;
  std::int64_t vof_count = 0;
  double area_total = 0.0;  // area of the interface vectors, summed in table order
};

// The stage's entry point: the interface vectors picked out on `threads`
// threads and filed in order, unless the first sort picked them out as it
// moved the rows (`found`: their positions in ascending order); then they
// are only filed.
Bands build_bands(std::span<const TableRow> rows, const SideRows& side, double x_cutoff,
                  int threads, std::optional<std::vector<std::uint32_t>> found = std::nullopt);
// The plain twin: one pass over the table in order.
Bands build_bands_plain(std::span<const PlainRow> rows, double x_cutoff, int threads);

// The text of `_Area_ULeye`: "%g %g" of x_cutoff and area_total, no line break.
std::string area_text(double x_cutoff, double area_total);

}  // namespace vof::gapfinder
