/*
 * Rows are tested for selection in parallel chunks, and the positions found are joined back in
 * table order. One sequential pass then cuts that list into bands and sums the area, so neither
 * depends on which thread finished first. Positions already found by the caller skip the selection
 * and go straight to filing.
 */
#include "gapfinder/bands.h"

#include <cmath>
#include <utility>
#include <vector>

#include "common/number_format.h"
#include "common/threads.h"

namespace vof::gapfinder {

namespace {

constexpr std::size_t rows_per_chunk = 1 << 16;

// The bands of the interface vectors at `vectors`, in ascending order.
Bands file_in_bands(std::span<const TableRow> rows, const SideRows& side,
                    std::vector<std::uint32_t> vectors) {
  Bands bands;
  BandIndex& index = bands.index;
  index.members = std::move(vectors);
  const std::span<const std::uint32_t> members = index.members;
  index.band_begin.assign(1, 0);
  if (!rows.empty()) index.band0_z = rows[0].z;
  double z_ref = index.band0_z;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const TableRow& row = rows[members[k]];
    // With z_ref 10, a z of 10.0005 stays (0.00100005 >= 0.0005) and 10.002 opens a band
    // (0.0010002 < 0.002). If the first vector already fails, 0 is pushed a second time and band 0
    // is empty.
    if (!stays_in_band(row.z, z_ref)) {
      index.band_begin.push_back(static_cast<std::uint32_t>(k));
      z_ref = row.z;
    }
    bands.area_total = interface_area(row, side) + bands.area_total;
  }
  // The closing entry ends the last band; without vectors it leaves one empty band.
  index.band_begin.push_back(static_cast<std::uint32_t>(members.size()));
  bands.vof_count = static_cast<std::int64_t>(members.size());
  return bands;
}

}  // namespace

Bands build_bands(std::span<const TableRow> rows, const SideRows& side, double x_cutoff,
                  int threads, std::optional<std::vector<std::uint32_t>> found) {
  if (found) return file_in_bands(rows, side, std::move(*found));
  const std::size_t chunks = (rows.size() + rows_per_chunk - 1) / rows_per_chunk;
  std::vector<std::vector<std::uint32_t>> chunk_vectors(chunks);
  parallel_chunks(rows.size(), chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t c) {
                    for (std::size_t j = begin; j < end; ++j) {
                      if (is_interface_vector(rows[j], x_cutoff)) {
                        // Each chunk appends to its own list, so no lock is needed.
                        chunk_vectors[c].push_back(static_cast<std::uint32_t>(j));
                      }
                    }
                  });
  std::size_t total = 0;
  for (const auto& part : chunk_vectors) total += part.size();
  std::vector<std::uint32_t> vectors;
  vectors.reserve(total);
  // Joining in chunk order keeps the positions ascending, as filing requires.
  for (const auto& part : chunk_vectors) vectors.insert(vectors.end(), part.begin(), part.end());
  return file_in_bands(rows, side, std::move(vectors));
}

std::string area_text(double x_cutoff, double area_total) {
  char text[2 * max_g_chars + 1];
  char* end = format_g(text, x_cutoff);
  *end++ = ' ';
  end = format_g(end, area_total);
  return std::string(text, end);
}

}  // namespace vof::gapfinder
