// The plain bands: the interface vectors picked out and filed in one pass
// over the sorted table, the band test and the selection written out here
// rather than taken from the fast stage.

#include <cmath>
#include <cstdint>
#include <vector>

#include "gapfinder/bands.h"

namespace vof::gapfinder {

Bands build_bands_plain(std::span<const PlainRow> rows, double x_cutoff, int /*threads*/) {
  Bands bands;
  BandIndex& index = bands.index;
  index.band_begin.assign(1, 0);
  if (!rows.empty()) index.band0_z = rows[0].z;
  double z_ref = index.band0_z;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const PlainRow& row = rows[j];
    if (row.phase == -1.0 || row.phase == 1.0 || !(row.x >= x_cutoff)) continue;
    // A vector starts a new band when it lies further from the band's first
    // z than a ten-thousandth of its own z.
    if (!(1e-4 * std::abs(row.z) >= std::abs(row.z - z_ref))) {
      index.band_begin.push_back(static_cast<std::uint32_t>(index.members.size()));
      z_ref = row.z;
    }
    index.members.push_back(static_cast<std::uint32_t>(j));
    bands.area_total = row.area + bands.area_total;
  }
  index.band_begin.push_back(static_cast<std::uint32_t>(index.members.size()));
  bands.vof_count = static_cast<std::int64_t>(index.members.size());
  return bands;
}

}  // namespace vof::gapfinder
