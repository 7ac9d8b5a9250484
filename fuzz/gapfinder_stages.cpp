// The gapfinder stages in process on a small fuzzed table: the packed
// table's rows given back, the z sort, the band building (and the
// interface vectors that the sort of a table in z order finds), the
// start-band search and the distances in each tree layout, each fast form
// against its plain twin, bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_input.h"
#include "gapfinder/bands.h"
#include "gapfinder/distances.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/sort_scratch.h"
#include "gapfinder/start_band.h"
#include "gapfinder/start_band_search.h"
#include "gapfinder/vector_row.h"
#include "gapfinder/vector_table.h"
#include "tests/gapfinder_rows.h"

namespace {

using namespace vof::gapfinder;
using vof::fuzz::check;
using vof::fuzz::same_bits;

// Values that make ties, band edges and the odd NaN or infinity likely.
double table_value(vof::fuzz::ByteTaker& take) {
  static constexpr double small[] = {0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 3.0, 1.0001, 0.99995, -2.5};
  const std::uint8_t pick = take.byte();
  // Table entry plus a multiple of 0.25 makes ties: pick 2 gives 1.0 + 0 and pick 25 gives 0.5 + 2
  // * 0.25, both 1.0. The division is on integers, so the offset runs from 0 to 4.75.
  if (pick < 200) return small[pick % std::size(small)] + (pick / 10) * 0.25;
  if (pick < 250) return take.interesting_double();
  return take.raw_double();
}

// Compares bits rather than values, so a NaN matches the same NaN and 0.0 does not match -0.0.
// Callers pass 9 columns before distances are computed and 10 afterwards.
bool same_rows(const std::vector<VectorRow>& a, const std::vector<VectorRow>& b, int columns) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < columns; ++c)
      if (!same_bits(column_value(a[i], c), column_value(b[i], c))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vof::fuzz::ByteTaker take(data, size);
  const double z_spacing = take.interesting_double();
  const double x_cutoff = take.interesting_double();
  std::vector<VectorRow> rows;
  while (!take.rest().empty() && rows.size() < 200) {
    VectorRow r{};
    for (int c = 0; c < 9; ++c) column_value(r, c) = table_value(take);
    const std::uint8_t phase = take.byte() % 4;  // mostly the two phase markers
    if (phase < 3) r.phase = phase == 0 ? -1.0 : (phase == 1 ? 1.0 : 0.0);
    rows.push_back(r);
  }
  if (rows.empty()) return 0;

  // The plain stages on the plain table; the fast ones on the packed table
  // of its rows without their distances, which gives every value back but
  // the area of a row of phase -1 or 1.
  std::vector<PlainRow> plain = plain_rows(rows);
  sort_by_z_plain(plain, 1);
  VectorTable fast = table_of(rows);
  check(same_rows(values_of(fast), kept_values(rows), 9), "the packed table changed a row");
  SortScratch fast_scratch(fast.rows.size());
  const auto fast_vectors = sort_by_z(fast.rows, std::nullopt, x_cutoff, 3, fast_scratch);
  check(same_rows(values_of(fast), kept_values(plain), 9),
        "z sort differs from the record quicksort");

  const Bands plain_bands = build_bands_plain(plain, x_cutoff, 1);
  const Bands fast_bands = build_bands(fast.rows, fast.side, x_cutoff, 3, fast_vectors);
  check(plain_bands.index.members == fast_bands.index.members, "band members differ");
  check(plain_bands.index.band_begin == fast_bands.index.band_begin, "band bounds differ");
  check(same_bits(plain_bands.index.band0_z, fast_bands.index.band0_z), "band 0 z differs");
  check(plain_bands.vof_count == fast_bands.vof_count, "interface counts differ");
  check(same_bits(plain_bands.area_total, fast_bands.area_total), "area totals differ");
  // A table in z order (equal z in the fuzzed order): the first sort picks
  // out the interface vectors as it moves the rows.
  std::vector<VectorRow> ordered;
  for (const VectorRow& r : rows)
    if (!std::isnan(r.z)) ordered.push_back(r);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const VectorRow& a, const VectorRow& b) { return a.z < b.z; });
  std::vector<PlainRow> ordered_plain = plain_rows(ordered);
  sort_by_z_plain(ordered_plain, 1);
  VectorTable ordered_fast = table_of(ordered);
  SortScratch scratch(ordered.size());
  for (std::size_t i = 0; i < ordered.size(); ++i) scratch.keys()[i] = ordered[i].z;
  const auto vectors = sort_by_z(ordered_fast.rows, true, x_cutoff, 3, scratch);
  check(same_rows(values_of(ordered_fast), kept_values(ordered_plain), 9),
        "z sort of a table in order differs");
  check(vectors.has_value() &&
            *vectors == build_bands_plain(ordered_plain, x_cutoff, 1).index.members,
        "interface vectors found by the first sort differ");

  const BandIndex& index = plain_bands.index;
  check(index.band_count() >= 1, "no band 0");
  for (std::uint32_t m : index.members) check(m < plain.size(), "member outside the table");

  const std::vector<double> test_z = band_test_z(index, plain);
  for (const PlainRow& r : plain) {
    const std::int64_t scan = start_band_scan_plain(r.z, test_z, z_spacing);
    check(scan == StartBandSearch(test_z, z_spacing).find(r.z),
          "start band search differs from the scan");
    const Window w = window_of(scan, index.band_count());
    check(w.first_band >= 0 && w.last_band < index.band_count() && w.first_band <= w.last_band,
          "window outside the bands");
  }

  std::vector<PlainRow> expected = plain;
  compute_distances_plain(expected, index, z_spacing, 1);
  for (const TreeLayout layout :
       {TreeLayout::automatic, TreeLayout::per_window, TreeLayout::per_block}) {
    std::vector<vof::KeyIndex> pairs(plain.size());
    compute_distances(fast.rows, fast.side, index, z_spacing, 3, pairs, layout);
    for (std::size_t j = 0; j < plain.size(); ++j) {
      const vof::KeyIndex pair = pairs[j];  // packed: read by value
      check(pair.index == j && same_bits(pair.key, expected[j].distance),
            "compute_distances differs from the plain kernel");
    }
  }
  return 0;
}
