#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "gapfinder/placed_z_keys.h"
#include "gapfinder/vector_table.h"
#include "tests/gapfinder_rows.h"
#include "tests/support/float_bits.h"
#include "tests/support/scratch_dir.h"

namespace vof::gapfinder {
namespace {

using test_support::bits_of;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

VectorRow row_with_z(double z) { return VectorRow{1, 2, z, 3, 4, 5, 6, 7, 8}; }

// A buffer of `n` keys at `keys`, whatever the reading foretells.
ZKeyBuffer fixed_buffer(double* keys, std::size_t n) {
  return ZKeyBuffer{[=](std::size_t, std::size_t) { return std::span(keys, n); }};
}

std::optional<bool> plain_ascend(const std::vector<VectorRow>& rows) {
  bool ascending = true;
  for (std::size_t i = 1; i < rows.size(); ++i) ascending &= rows[i - 1].z <= rows[i].z;
  return ascending;
}

// Parts reported in any order join into the table's answer; a gap or a part
// past the buffer leaves the keys unwritten.
TEST(PlacedZKeys, PartsJoinInRowOrder) {
  struct Case {
    std::vector<double> z;
    std::vector<std::size_t> cuts;  // part bounds, reported last part first
    std::optional<bool> expected;
  };
  const std::vector<Case> cases = {
      {{1, 2, 2, 3, 4}, {0, 2, 5}, true},
      {{1, 2, 1, 3, 4}, {0, 2, 5}, false},              // a descent across parts
      {{1, 2, 3, 2, 4}, {0, 2, 5}, false},              // within a part
      {{-0.0, 0.0, -0.0, 0.0}, {0, 1, 2, 3, 4}, true},  // both zeros compare equal
      {{1, 2, nan_value, 3}, {0, 3, 4}, false},         // NaN at a part's end
      {{nan_value}, {0, 1}, true},                      // a lone NaN is in order
      {{1, 2, 3, 4}, {0, 1, 4}, true},
      {{}, {0}, true},
  };
  for (const Case& c : cases) {
    std::vector<VectorRow> values;
    for (const double z : c.z) values.push_back(row_with_z(z));
    const VectorTable table = table_of(values);
    const std::span<const TableRow> rows(table.rows);
    std::vector<double> keys(rows.size() + 1, -1.0);
    PlacedZKeys placed(fixed_buffer(keys.data(), keys.size()));
    placed.expect(rows.size(), rows.size());
    for (std::size_t k = c.cuts.size(); k-- > 1;) placed.place(rows, c.cuts[k - 1], c.cuts[k]);
    EXPECT_EQ(placed.ascend(rows.size()), c.expected) << c.z.size() << " rows";
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(bits_of(keys[i]), bits_of(c.z[i]));
  }
  const VectorTable table = table_of(std::vector<VectorRow>(6, row_with_z(1.0)));
  const std::span<const TableRow> rows(table.rows);
  std::vector<double> keys(6);
  PlacedZKeys gap(fixed_buffer(keys.data(), keys.size()));
  gap.expect(6, 6);
  gap.place(rows, 0, 2);
  gap.place(rows, 3, 6);
  EXPECT_FALSE(gap.ascend(6).has_value());
  PlacedZKeys short_buffer(fixed_buffer(keys.data(), 4));
  short_buffer.expect(6, 6);
  short_buffer.place(rows, 0, 3);
  short_buffer.place(rows, 3, 6);
  EXPECT_FALSE(short_buffer.ascend(6).has_value());
  PlacedZKeys none(ZKeyBuffer{});
  none.place(rows, 0, 6);
  EXPECT_FALSE(none.ascend(6).has_value());
}

// A table in z order (levels of random lengths, both zeros), the same with
// one descent, or a NaN z, or the reading ending on text: every key the
// reading writes is the row's z, and the answer is the plain loop's, at
// every thread count (with one thread the blocks are small, so the rows
// come in many blocks; with more, in many pieces).
TEST(PlacedZKeys, ReadingWritesEveryRowsZ) {
  struct Shape {
    int rows;
    int descent_at;  // -1 for none
    int nan_at;
    int text_at;
  };
  const std::vector<Shape> shapes = {{40000, -1, -1, -1},    {40000, 23456, -1, -1},
                                     {40000, -1, 39999, -1}, {40000, -1, -1, 30000},
                                     {1, -1, -1, -1},        {0, -1, -1, -1}};
  unsigned seed = 17;
  for (const Shape& shape : shapes) {
    std::mt19937_64 random(++seed);
    std::string text;
    double z = -3.0;
    for (int r = 0; r < shape.rows; ++r) {
      if (r == shape.text_at) text += "1 2 x\n";
      if (random() % 500 == 0) z += 0.25;
      std::string z_text = std::to_string(z);
      if (z == 0.0 && random() % 2) z_text = "-0";
      if (r == shape.descent_at) z_text = "-5";
      if (r == shape.nan_at) z_text = "nan";
      char values[200];
      std::snprintf(values, sizeof values, "%.6g %.6g %s 1 2 3 0.5 %d 0.25\n",
                    static_cast<double>(random() % 1000) / 7, static_cast<double>(r) / 3,
                    z_text.c_str(), static_cast<int>(random() % 2));
      text += values;
    }
    const test_support::ScratchDir scratch("vof-z-keys");
    const std::string path = scratch.write("input", text).string();
    for (const int threads : {1, 2, 8}) {
      InputFile file(path);
      const std::size_t capacity = row_capacity_for(file.regular_size());
      std::vector<double> keys(capacity + 1, -1.0);
      std::size_t reported = 0;
      std::size_t most = 0;
      VectorTable table =
          read_vector_table(file, threads, ZKeyBuffer{[&](std::size_t n, std::size_t m) {
                              reported = n;
                              most = m;
                              return std::span(keys.data(), std::min(m, capacity));
                            }});
      const std::vector<VectorRow> rows = values_of(table);
      EXPECT_EQ(rows.size(),
                static_cast<std::size_t>(shape.text_at >= 0 ? shape.text_at : shape.rows));
      EXPECT_EQ(table.z_keys_ascend, plain_ascend(rows)) << shape.rows << " " << threads;
      if (!rows.empty()) {
        EXPECT_GE(reported, 1u);
        EXPECT_GE(most, rows.size());
      }
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < rows.size(); ++i) wrong += bits_of(keys[i]) != bits_of(rows[i].z);
      EXPECT_EQ(wrong, 0u) << shape.rows << " rows, " << threads << " threads";
    }
  }
}

// A file whose first block holds long rows and the rest short ones holds
// several times the rows its first block foretells: the table grows past
// its reservation (on one thread, and on several, where the blocks after
// the growth are placed as they are parsed again) and holds the plain
// reader's rows; the keys buffer, sized from the first block, is outgrown,
// so the keys count as not written.
TEST(PlacedZKeys, ATableThatOutgrowsItsFirstBlocksForecastHoldsThePlainRows) {
  std::string text;
  char line[256];
  for (int r = 0; text.size() < (std::size_t{17} << 20); ++r) {
    const int n = std::snprintf(line, sizeof line,
                                "%.15g %.15g %.15g 123456.789012345 223456.789012345 "
                                "323456.789012345 0.123456789012345 0 0.123456789012345\n",
                                r * 0.1234567, r * 0.7654321, r * 1e-3);
    text.append(line, static_cast<std::size_t>(n));
  }
  const std::size_t long_rows = std::count(text.begin(), text.end(), '\n');
  for (int r = 0; r < 2'500'000; ++r)
    text += r % 7 == 0 ? "1 2 9 4 5 6 7 -1 0\n" : "1 2 9 4 5 6 7 1 0\n";
  const test_support::ScratchDir scratch("vof-outgrown");
  const std::string path = scratch.write("input", text).string();
  std::FILE* plain_file = std::fopen(path.c_str(), "r");
  ASSERT_NE(plain_file, nullptr);
  const PlainTable plain =
      read_vector_table_plain(plain_file, static_cast<std::int64_t>(text.size()));
  std::fclose(plain_file);
  ASSERT_EQ(plain.rows.size(), long_rows + 2'500'000);
  for (const int threads : {1, 2, 8}) {
    InputFile file(path);
    const std::size_t foretold = rows_to_reserve(
        threads == 1 ? (std::size_t{1} << 20) / 150 : long_rows, file.regular_size(), threads);
    EXPECT_LT(foretold, plain.rows.size()) << "the file does not outgrow its forecast";
    std::vector<double> keys;
    VectorTable table =
        read_vector_table(file, threads, ZKeyBuffer{[&](std::size_t, std::size_t m) {
                            keys.resize(m);
                            return std::span(keys);
                          }});
    ASSERT_EQ(table.rows.size(), plain.rows.size()) << threads << " threads";
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < plain.rows.size(); ++i) {
      const VectorRow got = values_of(table.rows[i], table.side);
      const VectorRow want = kept_values(table_row(plain.rows[i]));
      for (int c = 0; c < input_columns; ++c) {
        wrong += bits_of(column_value(got, c)) != bits_of(column_value(want, c));
      }
    }
    EXPECT_EQ(wrong, 0u) << threads << " threads";
    EXPECT_LT(keys.size(), plain.rows.size());
    EXPECT_FALSE(table.z_keys_ascend.has_value()) << threads << " threads";
  }
}

}  // namespace
}  // namespace vof::gapfinder
