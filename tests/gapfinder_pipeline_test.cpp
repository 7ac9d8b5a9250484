// The fast pipeline on a caller's rows, as the Python module runs it,
// against the plain stages run one after the other: the cut-offs, the
// counts, the near rows in the distance file's order and every row's
// distance at its place in the caller's table, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gapfinder/bands.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/distances.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/pipeline.h"
#include "gapfinder/second_sort.h"
#include "tests/gapfinder_rows.h"

namespace vof::gapfinder {
namespace {

// Generates fields of rows, computes the expected results once per field with the plain stages,
// and compares run_pipeline with them for both memory layouts and several thread counts. The plain
// run goes through cut-offs, first sort, bands, distances and second sort, and keeps track of
// where each row came from so that distances can be put back in the caller's order. The pipeline
// reads the same values through a strided view and writes distances and NaN counts into storage
// that the test owns. A last test checks that too small a distance buffer is refused.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Unlike ==, this accepts a NaN that matches bit for bit and tells 0.0 from -0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The field's shapes: a grid in z order (the keys ascend), the same with a
// few rows moved (nearly sorted), shuffled, and shuffled with NaN z.
enum class Shape { in_z_order, nearly_sorted, shuffled, shuffled_with_nan };

std::vector<VectorRow> field(std::size_t n, Shape shape, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<VectorRow> rows(n);
  // Makes at most 40 z layers: for n 3000 a layer has 76 rows and the last row is in layer 2999 /
  // 76 = 39. Small n gives one row per layer, and the added 1 keeps the divisor above zero.
  const std::size_t level = 1 + n / 40;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = unit(random);
    const double y = unit(random);
    const double z = 0.01 * static_cast<double>(i / level);
    const double shell = std::abs(std::hypot(x - 0.5, y - 0.5) - 0.3);
    // Rows within 0.03 of a circle of radius 0.3 get phase 0 or 0.5 and so can be interface
    // vectors; the others get -1 or 1 by their side of x 0.5.
    const double phase = shell < 0.03 ? (random() % 3 == 0 ? 0.0 : 0.5) : (x < 0.5 ? -1.0 : 1.0);
    rows[i] = VectorRow{x, y, z, unit(random), unit(random), unit(random), 1.0, phase, 0.01};
  }
  if (shape == Shape::nearly_sorted) {
    for (std::size_t k = 0; k < n / 200; ++k) std::swap(rows[random() % n], rows[random() % n]);
  }
  if (shape == Shape::shuffled || shape == Shape::shuffled_with_nan) {
    std::shuffle(rows.begin(), rows.end(), random);
  }
  if (shape == Shape::shuffled_with_nan) {
    for (std::size_t k = 0; k < n / 50; ++k) rows[random() % n].z = nan_value;
    // The negated NaN differs from the one in z by its sign bit, so a stage that rewrites NaN
    // values instead of carrying them would show. Rows may be drawn twice, so the counts are upper
    // limits.
    for (std::size_t k = 0; k < n / 70; ++k) rows[random() % n].u = -nan_value;
  }
  return rows;
}

struct Expected {
  Cutoffs cutoffs;
  Bands bands;
  std::vector<double> source_order_distances;
  std::vector<PlainRow> near;  // in the distance file's order
};

// The plain stages in turn; each row's place in the source rides in its
// distance column through the plain first sort, which does not read it.
Expected plain_run(const std::vector<VectorRow>& table, double z_spacing, double max_distance) {
  std::vector<PlainRow> rows = plain_rows(table);
  Expected expected;
  expected.cutoffs = find_cutoffs_plain(rows, 1);
  // A double holds these indices exactly. They have to be in place before the sort, which moves
  // them along with their rows.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].distance = static_cast<double>(i);
  sort_by_z_plain(rows, 1);
  // Saved now because compute_distances_plain overwrites the column. If sorted row 0 carries 5,
  // its distance later goes to slot 5 of the source order.
  std::vector<std::size_t> places(rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j)
    places[j] = static_cast<std::size_t>(rows[j].distance);
  expected.bands = build_bands_plain(rows, expected.cutoffs.x_cutoff, 1);
  compute_distances_plain(rows, expected.bands.index, z_spacing, 1);
  expected.source_order_distances.resize(rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j) {
    expected.source_order_distances[places[j]] = rows[j].distance;
  }
  sort_by_distance_plain(rows);
  // Filtered after the sort, not before: the order of equal or NaN keys depends on the whole set
  // being sorted.
  for (const PlainRow& row : rows) {
    if (is_near_distance(row.distance, max_distance)) expected.near.push_back(row);
  }
  return expected;
}

// The rows holding a NaN among their nine values, by those columns.
NanRowCounts expected_nan_rows(const std::vector<VectorRow>& rows) {
  NanRowCounts counts;
  for (const VectorRow& row : rows) {
    std::uint64_t mask = 0;
    for (int c = 0; c < input_columns; ++c) {
      // A row with NaN in columns 2 and 3 is counted once, under the mask 4 + 8 = 12, and not
      // under 4 or 8 as well.
      if (std::isnan(column_value(row, c))) mask |= std::uint64_t{1} << c;
    }
    if (mask != 0) ++counts[mask];
  }
  return counts;
}

// The rows as a caller's table: row after row, or column after column.
struct CallerTable {
  std::vector<double> values;
  // Points into the buffer of `values`, so it is valid only while that vector lives and is not
  // resized. Moving the table keeps the buffer; a copy's view would still point at the original.
  CallerRows view;
};

CallerTable caller_table(const std::vector<VectorRow>& rows, bool by_column) {
  CallerTable table;
  const std::size_t n = rows.size();
  table.values.resize(n * input_columns);
  for (std::size_t r = 0; r < n; ++r) {
    for (int c = 0; c < input_columns; ++c) {
      const std::size_t at = by_column ? c * n + r : r * input_columns + c;
      table.values[at] = column_value(rows[r], c);
    }
  }
  const auto value = static_cast<std::ptrdiff_t>(sizeof(double));
  // Strides are in bytes. With n 7 and by_column, row 2 of column 3 lies at 2 * 8 + 3 * 56 = 184,
  // which is element 3 * 7 + 2 = 23.
  const auto row_stride = by_column ? value : value * input_columns;
  const auto column_stride = by_column ? value * static_cast<std::ptrdiff_t>(n) : value;
  table.view =
      CallerRows{reinterpret_cast<const char*>(table.values.data()), n, row_stride, column_stride};
  return table;
}

TEST(GapfinderPipeline, CallersRowsGiveThePlainStagesResults) {
  std::uint64_t seed = 40;
  const double z_spacing = 0.01;
  const double max_distance = 0.1;
  for (const std::size_t n : {0, 1, 7, 3000, 150000}) {
    for (const Shape shape :
         {Shape::in_z_order, Shape::nearly_sorted, Shape::shuffled, Shape::shuffled_with_nan}) {
      const std::vector<VectorRow> rows = field(n, shape, seed++);
      // Computed once per field, since neither the layout nor the thread count may change a
      // result.
      const Expected expected = plain_run(rows, z_spacing, max_distance);
      for (const bool by_column : {false, true}) {
        const CallerTable table = caller_table(rows, by_column);
        for (const int threads : {1, 2, 8}) {
          const std::string where =
              std::to_string(n) + " rows, shape " + std::to_string(static_cast<int>(shape)) + ", " +
              std::to_string(threads) + " threads" + (by_column ? ", by column" : "");
          // The fill value makes a slot that the run leaves unwritten count as differing.
          std::vector<double> distances(n, -7.0);
          NanRowCounts nan_rows;
          RequestedOutputs outputs;
          outputs.source_order_distances = distances;
          outputs.source_nan_rows = &nan_rows;
          const PipelineResult run =
              run_pipeline(table.view, PipelineOptions{z_spacing, max_distance, threads}, outputs);
          EXPECT_TRUE(same_bits(run.cutoffs.y_cutoff, expected.cutoffs.y_cutoff)) << where;
          EXPECT_TRUE(same_bits(run.cutoffs.x_cutoff, expected.cutoffs.x_cutoff)) << where;
          EXPECT_EQ(run.vof_count, expected.bands.vof_count) << where;
          EXPECT_TRUE(same_bits(run.area_total, expected.bands.area_total)) << where;
          // Mismatches are counted so that a bad run reports one failure instead of up to 150000.
          std::size_t differing = 0;
          for (std::size_t i = 0; i < n; ++i) {
            differing += !same_bits(distances[i], expected.source_order_distances[i]);
          }
          EXPECT_EQ(differing, 0u) << where;
          EXPECT_EQ(nan_rows, expected_nan_rows(rows)) << where;
          ASSERT_TRUE(run.near.has_value()) << where;
          const std::span<const KeyIndex> near = run.near->pairs();
          // Has to stop the test on a mismatch, because the loop below indexes expected.near by
          // the same k.
          ASSERT_EQ(near.size(), expected.near.size()) << where;
          for (std::size_t k = 0; k < near.size(); ++k) {
            const KeyIndex pair = near[k];  // packed: read by value
            // A near pair holds only the distance and a row number in run.table; the values to be
            // written are looked up there.
            const WrittenValues row = written_values(run.table.rows[pair.index], run.table.side);
            const PlainRow& want = expected.near[k];
            ASSERT_TRUE(same_bits(pair.key, want.distance) && same_bits(row.u, want.u) &&
                        same_bits(row.v, want.v) && same_bits(row.w, want.w) &&
                        same_bits(row.weight, want.weight))
                << where << ": near row " << k;
          }
        }
      }
    }
  }
}

TEST(GapfinderPipeline, SourceOrderDistancesNeedRoomForEveryRow) {
  const std::vector<VectorRow> rows = field(100, Shape::in_z_order, 3);
  const CallerTable table = caller_table(rows, false);
  // One slot short of the 100 rows, the smallest shortage that must be rejected.
  std::vector<double> distances(99);
  RequestedOutputs outputs;
  outputs.source_order_distances = distances;
  EXPECT_THROW(run_pipeline(table.view, PipelineOptions{0.01, 0.1, 2}, outputs),
               std::invalid_argument);
}

}  // namespace
}  // namespace vof::gapfinder
