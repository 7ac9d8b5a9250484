/*
 * Picks the interface rows of a table, counts its NaN phases and sums the picked rows' area, in
 * one plain pass or in chunks on several threads. Each chunk fills its own part, and the parts are
 * joined in chunk order, which gives the same ascending rows as the plain pass. The area is summed
 * only after the joining, on one thread.
 */
#include "vof_distance/interface_points.h"

#include <utility>

#include "common/threads.h"

namespace vof::distance {

namespace {

constexpr std::size_t rows_per_chunk = 1 << 16;

struct ChunkSelection {
  std::vector<std::uint32_t> rows;
  std::int64_t nan_phase_count = 0;
};

void select_rows(const DistanceTable& table, std::size_t begin, std::size_t end,
                 ChunkSelection& out) {
  for (std::size_t r = begin; r < end; ++r) {
    const double phase = table.at(r, Column::phase);
    // The cast keeps the row number whole only for tables of at most max_rows rows.
    if (is_interface_phase(phase)) out.rows.push_back(static_cast<std::uint32_t>(r));
    out.nan_phase_count += std::isnan(phase);
  }
}

// Floating-point sums depend on their order, so adding up per-chunk totals could change the last
// bits.
double area_in_order(const DistanceTable& table, const std::vector<std::uint32_t>& rows) {
  double total = 0.0;
  for (const std::uint32_t r : rows) total = table.at(r, Column::area) + total;
  return total;
}

}  // namespace

InterfaceSelection select_interface_plain(const DistanceTable& table, int /*threads*/) {
  InterfaceSelection s;
  for (std::size_t r = 0; r < table.rows; ++r) {
    const double phase = table.at(r, Column::phase);
    if (is_interface_phase(phase)) {
      s.rows.push_back(static_cast<std::uint32_t>(r));
      s.area_total = table.at(r, Column::area) + s.area_total;
    }
    if (std::isnan(phase)) ++s.nan_phase_count;
  }
  return s;
}

InterfaceSelection select_interface(const DistanceTable& table, int threads) {
  // Rounded up, so that a partial last chunk counts: 65537 rows make 2 chunks, and an empty table
  // makes none.
  const std::size_t chunks = (table.rows + rows_per_chunk - 1) / rows_per_chunk;
  std::vector<ChunkSelection> parts(chunks);
  parallel_chunks(table.rows, chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t c) {
                    // Each chunk writes to parts[c] alone, so no lock is needed.
                    select_rows(table, begin, end, parts[c]);
                  });
  InterfaceSelection s;
  std::size_t total = 0;
  for (const ChunkSelection& part : parts) total += part.rows.size();
  s.rows.reserve(total);
  for (ChunkSelection& part : parts) {
    s.rows.insert(s.rows.end(), part.rows.begin(), part.rows.end());
    s.nan_phase_count += part.nan_phase_count;
    // Frees the chunk's list as soon as it is copied.
    part = {};
  }
  s.area_total = area_in_order(table, s.rows);
  return s;
}

}  // namespace vof::distance
