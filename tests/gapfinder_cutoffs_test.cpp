#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/vector_table.h"
#include "tests/gapfinder_rows.h"
#include "tests/support/scratch_dir.h"

namespace vof::gapfinder {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

VectorRow row_at(double x, double y, double phase) {
  return VectorRow{x, y, 0, 0, 0, 0, 0, phase, 0};
}

std::vector<VectorRow> rows_with_y(const std::vector<double>& ys) {
  std::vector<VectorRow> rows;
  for (double y : ys) rows.push_back(row_at(0, y, 1));
  return rows;
}

// Both forms of each stage, the fast one at several thread counts, must give
// the same bits; the cases below then check the value.
YRange checked_y_range(const std::vector<VectorRow>& rows) {
  const YRange plain = y_range_plain(plain_rows(rows), 1);
  const VectorTable table = table_of(rows);
  for (int threads : {1, 3, 8}) {
    const YRange fast = y_range(table.rows, threads);
    EXPECT_TRUE(same_bits(fast.y_min, plain.y_min)) << threads;
    EXPECT_TRUE(same_bits(fast.y_max, plain.y_max)) << threads;
  }
  // The stage's entry points: the plain twin's range, and the fast one's
  // from the table or from folds of parts of every size up to a few rows
  // (and one part), joined.
  EXPECT_TRUE(same_bits(find_cutoffs_plain(plain_rows(rows), 1).y_range.y_min, plain.y_min));
  EXPECT_TRUE(same_bits(find_cutoffs_plain(plain_rows(rows), 1).y_range.y_max, plain.y_max));
  for (int threads : {1, 3}) {
    const YRange fast = find_cutoffs(table.rows, std::nullopt, threads).y_range;
    EXPECT_TRUE(same_bits(fast.y_min, plain.y_min)) << threads;
    EXPECT_TRUE(same_bits(fast.y_max, plain.y_max)) << threads;
  }
  const std::span<const TableRow> packed(table.rows);
  for (std::size_t part = 1; part <= rows.size() && part <= 5; ++part) {
    std::vector<CutoffFold> folds;
    for (std::size_t begin = 0; begin < rows.size(); begin += part) {
      const std::size_t end = std::min(rows.size(), begin + part);
      CutoffFold& fold = folds.emplace_back();
      // Each part in two steps, as a caller meets its rows.
      const std::size_t middle = begin + (end - begin) / 2;
      const std::size_t most = std::numeric_limits<std::size_t>::max();
      fold_cutoff_rows(fold, packed.subspan(begin, middle - begin), most);
      fold_cutoff_rows(fold, packed.subspan(middle, end - middle), most);
    }
    const YRange joined = find_cutoffs(table.rows, folds, 1).y_range;
    EXPECT_TRUE(same_bits(joined.y_min, plain.y_min)) << "parts of " << part;
    EXPECT_TRUE(same_bits(joined.y_max, plain.y_max)) << "parts of " << part;
  }
  return plain;
}

double checked_x_cutoff(const std::vector<VectorRow>& rows, double y_cutoff) {
  const double plain = find_x_cutoff_plain(plain_rows(rows), y_cutoff, 1);
  const VectorTable table = table_of(rows);
  for (int threads : {1, 3, 8}) {
    EXPECT_TRUE(same_bits(find_x_cutoff(table.rows, y_cutoff, threads), plain)) << threads;
  }
  return plain;
}

TEST(YRange, LiteralComparisonsIncludingNaN) {
  struct Case {
    std::vector<double> ys;
    double y_min;
    double y_max;
  };
  const std::vector<Case> cases = {
      {{}, 123456789.0, -123456789.0},
      {{2, 5, -1}, -1, 5},
      {{2e9, 3e9}, 123456789.0, 3e9},
      {{-2e9, -3e9}, -3e9, -123456789.0},
      // A NaN y becomes y_max (the else branch), the next y replaces it.
      {{1, nan_value}, 1, nan_value},
      {{5, nan_value, 0.5}, 0.5, 0.5},
      {{nan_value, nan_value}, 123456789.0, nan_value},
      {{-inf, inf}, -inf, inf},
  };
  for (const Case& c : cases) {
    const YRange r = checked_y_range(rows_with_y(c.ys));
    EXPECT_TRUE(same_bits(r.y_min, c.y_min) || (std::isnan(c.y_min) && std::isnan(r.y_min)));
    if (std::isnan(c.y_max)) {
      EXPECT_TRUE(std::isnan(r.y_max));
    } else {
      EXPECT_TRUE(same_bits(r.y_max, c.y_max)) << r.y_max;
    }
  }
}

TEST(YRange, SignOfZeroFollowsTheComparisons) {
  // y_min moves only to a smaller y, y_max moves on equal values too.
  const YRange r = checked_y_range(rows_with_y({0.0, -0.0}));
  EXPECT_FALSE(std::signbit(r.y_min));
  EXPECT_TRUE(std::signbit(r.y_max));
}

TEST(YRange, ChunkedFoldMatchesTheLiteralLoopOnLargeTables) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> value(-10, 10);
  for (int trial = 0; trial < 6; ++trial) {
    std::vector<double> ys(300000 + trial * 7919);
    for (double& y : ys) y = value(random);
    // NaNs at chunk edges and inside chunks, zeros of both signs, repeats of the extremes.
    for (std::size_t at : {std::size_t{65535}, std::size_t{65536}, std::size_t{131071}}) {
      if (trial % 2 == 0) ys[at] = nan_value;
    }
    if (trial >= 3) ys.back() = nan_value;
    if (trial == 4) ys[200000] = -0.0;
    if (trial == 5) ys[5] = ys[250000] = 11.0;
    checked_y_range(rows_with_y(ys));
  }
}

TEST(YCutoff, OrderOfOperations) {
  EXPECT_EQ(y_cutoff_of({123456789.0, -123456789.0}), -41152263.0);
  const YRange r{0.1, 0.7};
  EXPECT_TRUE(same_bits(y_cutoff_of(r), (0.7 + 0.7) / 3 + 0.1 / 3));
  // Two thirds of the way as (y_min + 2 y_max) / 3 differs in the last bit here.
  const YRange differs{0.5, 0.45};
  EXPECT_NE(y_cutoff_of(differs), (differs.y_min + 2 * differs.y_max) / 3);
}

TEST(FindXCutoff, MeanLessHalfThePopulationDeviation) {
  struct Case {
    std::vector<double> xs;
    double expected;
  };
  const std::vector<Case> cases = {
      {{3}, 3},
      {{1, 3}, 1.5},
      {{2, 4, 4, 4, 5, 5, 7, 9}, 4},
  };
  for (const Case& c : cases) {
    std::vector<VectorRow> rows;
    for (double x : c.xs) rows.push_back(row_at(x, 1, 0));
    EXPECT_EQ(checked_x_cutoff(rows, 1.0), c.expected);
  }
}

TEST(FindXCutoff, SelectsOnlyPhaseZeroAtOrAboveTheCutoff) {
  const std::vector<VectorRow> rows = {
      row_at(1, 2.0, 0.0),       // y equals the cut-off: selected
      row_at(3, 5.0, -0.0),      // negative zero is 0: selected
      row_at(100, 5.0, 1.0),     // phase 1
      row_at(100, 5.0, -1.0),    // phase -1
      row_at(100, 5.0, 1e-300),  // close to 0 is not 0
      row_at(100, 1.999, 0.0),   // below the cut-off
      row_at(100, nan_value, 0.0), row_at(100, 5.0, nan_value),
  };
  EXPECT_EQ(checked_x_cutoff(rows, 2.0), 1.5);
  EXPECT_EQ(rows[2].x, 100);  // the table is read only
}

TEST(FindXCutoff, NoSelectionGivesTheNaNOfZeroOverZero) {
  for (const auto& rows : {std::vector<VectorRow>{}, std::vector<VectorRow>{row_at(1, 0, 1)}}) {
    const double x = checked_x_cutoff(rows, 0.0);
    EXPECT_TRUE(std::isnan(x));
    volatile double zero = 0.0;
    EXPECT_EQ(std::signbit(x), std::signbit(zero / zero));
  }
  // A NaN cut-off selects nothing either.
  EXPECT_TRUE(std::isnan(checked_x_cutoff({row_at(1, 5, 0)}, nan_value)));
}

TEST(FindXCutoff, NonFiniteSampleGivesNaN) {
  EXPECT_TRUE(std::isnan(checked_x_cutoff({row_at(1, 5, 0), row_at(inf, 5, 0)}, 0.0)));
  EXPECT_TRUE(std::isnan(checked_x_cutoff({row_at(nan_value, 5, 0), row_at(1, 5, 0)}, 0.0)));
}

TEST(FindXCutoff, MoreThanAMillionSamples) {
  std::vector<VectorRow> rows;
  for (int i = 0; i < 1'100'000; ++i) rows.push_back(row_at(i % 2 == 0 ? 1.0 : 3.0, 1, 0));
  EXPECT_EQ(checked_x_cutoff(rows, 0.0), 1.5);
}

TEST(FindXCutoff, ParallelSelectionSumsInReadingOrder) {
  // Values whose sum depends on the order of addition.
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> magnitude(-30, 30);
  std::uniform_int_distribution<int> phase(-1, 1);
  std::vector<VectorRow> rows(400000);
  for (VectorRow& r : rows) {
    r = row_at(std::ldexp(1.0, static_cast<int>(magnitude(random))) * magnitude(random),
               magnitude(random), phase(random));
  }
  const double x = checked_x_cutoff(rows, 0.0);
  EXPECT_TRUE(std::isfinite(x));
}

// The reading folds the cut-offs as it places the rows; on awkward texts
// those folds must give the bits that the passes over the table give, at
// every thread count, and the rows after the end of a reading must not count.
std::string value_text(std::mt19937_64& random, double y_like) {
  switch (random() % 16) {
    case 0:
      return "nan";
    case 1:
      return "-0";
    case 2:
      return "0";
    case 3:
      return "-nan";
    case 4:
      return "1e-320";
    default: {
      char text[40];
      std::snprintf(text, sizeof text, random() % 2 ? "%.17g" : "%.3g", y_like);
      return text;
    }
  }
}

struct AwkwardText {
  int rows = 60000;
  // Every row of phase 0 in this range of rows (crowded in one part).
  int crowded_begin = 0;
  int crowded_end = 0;
  // Text that does not convert after this many rows, then more rows.
  int text_after = -1;
};

std::string awkward_table(const AwkwardText& shape, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(-0.5, 1.5);
  std::string text;
  for (int r = 0; r < shape.rows; ++r) {
    if (r == shape.text_after) text += "0 0 0 oops\n";
    const bool crowded = r >= shape.crowded_begin && r < shape.crowded_end;
    for (int c = 0; c < input_columns; ++c) {
      std::string value;
      if (c == 7) {
        value = crowded || random() % 40 == 0 ? (random() % 2 ? "0" : "-0") : "1";
      } else if (c == 1 && r > shape.text_after && shape.text_after >= 0) {
        value = r % 2 ? "1e300" : "nan";  // would move both cut-offs if counted
      } else {
        value = value_text(random, unit(random));
      }
      text += value;
      text += random() % 7 == 0 ? "\n" : " ";
    }
  }
  return text;
}

TEST(CutoffsFromReading, FoldsGiveTheBitsOfThePassesOverTheTable) {
  const std::vector<AwkwardText> shapes = {
      {},
      {60000, 1000, 30000, -1},  // too many of phase 0 in one part
      {60000, 0, 0, 45000},      // the reading ends on text
      {60000, 0, 0, 3},
      {1, 0, 0, -1},
      {0, 0, 0, -1},
  };
  unsigned seed = 5;
  for (const AwkwardText& shape : shapes) {
    const test_support::ScratchDir scratch("vof-cutoffs");
    const std::string path = scratch.write("input", awkward_table(shape, ++seed) + "0 1").string();
    for (int threads : {1, 2, 8}) {
      InputFile file(path);
      VectorTable table = read_vector_table(file, threads);
      ASSERT_TRUE(table.cutoff_folds.has_value()) << threads;
      const std::vector<VectorRow> rows = values_of(table);
      const Cutoffs plain = find_cutoffs_plain(plain_rows(rows), 1);
      const double y_cutoff = plain.y_cutoff;
      const double x_cutoff = plain.x_cutoff;
      EXPECT_TRUE(same_bits(y_cutoff, y_cutoff_of(y_range_plain(plain_rows(rows), 1))));
      const Cutoffs folded = find_cutoffs(table.rows, table.cutoff_folds, threads);
      EXPECT_TRUE(same_bits(folded.y_cutoff, y_cutoff)) << shape.rows << " " << threads;
      EXPECT_TRUE(same_bits(folded.x_cutoff, x_cutoff) ||
                  (std::isnan(folded.x_cutoff) && std::isnan(x_cutoff)))
          << shape.rows << " " << threads;
      EXPECT_EQ(folded.interface_rows.count, plain.interface_rows.count) << threads;
      if (shape.text_after >= 0) {
        EXPECT_EQ(table.end.rows, shape.text_after) << threads;
      } else {
        EXPECT_EQ(table.end.rows, shape.rows) << threads;
      }
    }
  }
}

TEST(CutoffsFromReading, CrowdedFoldsFallBackToTheWholeTable) {
  std::vector<VectorRow> rows;
  for (int i = 0; i < 64; ++i) rows.push_back(row_at(i, i % 5 == 0 ? nan_value : i, 0));
  std::vector<CutoffFold> folds(2);
  const VectorTable table = table_of(rows);
  const std::span<const TableRow> packed(table.rows);
  fold_cutoff_rows(folds[0], packed.first(32), 31);  // one candidate too many
  fold_cutoff_rows(folds[1], packed.subspan(32), 32);
  EXPECT_TRUE(folds[0].too_many);
  EXPECT_TRUE(folds[0].candidates.empty());
  EXPECT_FALSE(folds[1].too_many);
  const double y_cutoff = y_cutoff_of(y_range_plain(plain_rows(rows), 1));
  const Cutoffs folded = find_cutoffs(table.rows, folds, 3);
  EXPECT_TRUE(same_bits(folded.y_cutoff, y_cutoff));
  EXPECT_TRUE(same_bits(folded.x_cutoff, find_x_cutoff_plain(plain_rows(rows), y_cutoff, 1)));
}

}  // namespace
}  // namespace vof::gapfinder
