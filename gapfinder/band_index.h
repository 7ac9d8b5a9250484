#pragma once

// The interface vectors of the table sorted by z, filed in bands of nearly
// equal z, so that each row's nearest interface vector is looked for among
// the members of a few bands near its own z.

#include <cstdint>
#include <span>
#include <vector>

#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

struct BandIndex {
  // Positions in the z-sorted table, band after band, each band in
  // ascending position (and so ascending z).
  std::vector<std::uint32_t> members;
  // Band b holds members[band_begin[b], band_begin[b + 1]); band_count() + 1 entries.
  std::vector<std::uint32_t> band_begin;
  // The reference z that opened band 0: the z of row 0 of the sorted table.
  // It stands in for the first member of an empty band 0.
  double band0_z = 0.0;

  std::int64_t band_count() const { return static_cast<std::int64_t>(band_begin.size()) - 1; }
  std::int64_t band_size(std::int64_t b) const { return band_begin[b + 1] - band_begin[b]; }
  std::span<const std::uint32_t> band(std::int64_t b) const {
    return std::span<const std::uint32_t>(members).subspan(band_begin[b], band_size(b));
  }
};

}  // namespace vof::gapfinder
