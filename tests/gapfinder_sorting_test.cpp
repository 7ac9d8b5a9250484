#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/output_file.h"
#include "gapfinder/bands.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/quick_sort.h"
#include "gapfinder/second_sort.h"
#include "gapfinder/sort_scratch.h"
#include "gapfinder/write.h"
#include "gapfinder_run_support.h"
#include "tests/gapfinder_rows.h"

namespace vof::gapfinder {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// z keys with many ties, both zeros, infinities and NaNs; every row tagged
// by its original position in u. Every other row's v, w and weight have
// three decimals, as short text gives, so that the fast table codes the
// row; the others' values do not code and are kept beside the table.
std::vector<VectorRow> random_rows(std::size_t n, std::uint64_t seed, bool with_nan) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> pick(0, 19);
  std::uniform_real_distribution<double> value(-3, 3);
  const auto written = [&](std::size_t i) {
    const double v = value(random);
    return i % 2 == 0 ? v : std::round(v * 1000) / 1000;
  };
  std::vector<VectorRow> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    double key = std::round(value(random) * 4) / 4;  // ties
    switch (pick(random)) {
      case 0:
        key = -0.0;
        break;
      case 1:
        key = inf;
        break;
      case 2:
        key = -inf;
        break;
      case 3:
        key = with_nan ? nan_value : 0.0;
        break;
      case 4:
        key = value(random);
        break;
      default:
        break;
    }
    rows[i] = VectorRow{value(random),
                        value(random),
                        key,
                        static_cast<double>(i),
                        written(i),
                        written(i),
                        written(i),
                        1,
                        0};
  }
  return rows;
}

// The same rows in the plain table, each with its z for its distance: the
// second sort's keys, as tied and odd as the first sort's.
std::vector<PlainRow> rows_with_distances(std::size_t n, std::uint64_t seed, bool with_nan) {
  std::vector<PlainRow> rows;
  for (const VectorRow& r : random_rows(n, seed, with_nan)) rows.push_back(plain_row(r, r.z));
  return rows;
}

template <class Row>
bool same_bytes(const std::vector<Row>& a, const std::vector<Row>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Row)) == 0);
}

// The rows as the plain first sort leaves them, through the plain table.
std::vector<VectorRow> z_sorted_plain(const std::vector<VectorRow>& rows) {
  std::vector<PlainRow> plain = plain_rows(rows);
  sort_by_z_plain(plain, 1);
  return table_rows(plain);
}

// Where the first sort finds its keys: copied by itself, or written by the
// reading (keys[i] == rows[i].z) with whether they ascend.
enum class Keys { copied_by_the_sort, written_by_the_reading };

// The first sort's entry point on the fast table of `original`, its
// scratch `spare` rows larger than the table; the interface vectors it
// found for `x_cutoff`, if any, in `vectors`.
VectorTable sorted_fast_table(const std::vector<VectorRow>& original, Keys keys, int threads,
                              std::size_t spare = 0, double x_cutoff = 0.0,
                              std::optional<std::vector<std::uint32_t>>* vectors = nullptr) {
  VectorTable table = table_of(original);
  const std::size_t n = original.size();
  SortScratch scratch(n + spare);
  std::optional<bool> ascend;
  if (keys == Keys::written_by_the_reading) {
    ascend = true;
    for (std::size_t i = 0; i < n; ++i) {
      scratch.keys()[i] = original[i].z;
      if (i > 0) *ascend = *ascend && original[i - 1].z <= original[i].z;
    }
  }
  auto found = sort_by_z(table.rows, ascend, x_cutoff, threads, scratch);
  if (vectors != nullptr) *vectors = std::move(found);
  return table;
}

// The sorted rows' nine values, as the fast table gives them back.
std::vector<VectorRow> sorted_fast(const std::vector<VectorRow>& original, Keys keys, int threads,
                                   std::size_t spare = 0, double x_cutoff = 0.0,
                                   std::optional<std::vector<std::uint32_t>>* vectors = nullptr) {
  return values_of(sorted_fast_table(original, keys, threads, spare, x_cutoff, vectors));
}

constexpr Keys both_keys[] = {Keys::copied_by_the_sort, Keys::written_by_the_reading};

TEST(ZOrder, PairSortLeavesTheRowsAsTheRecordSortDoes) {
  std::uint64_t seed = 1;
  for (std::size_t n : {0, 1, 2, 3, 4, 17, 1000, 300000}) {
    for (bool with_nan : {false, true}) {
      const std::vector<VectorRow> original = random_rows(n, seed++, with_nan);
      const std::vector<VectorRow> plain = z_sorted_plain(original);
      for (int threads : {1, 2, 8}) {
        for (const Keys keys : both_keys) {
          EXPECT_TRUE(same_bytes(sorted_fast(original, keys, threads), kept_values(plain)))
              << n << " rows, " << threads << " threads, keys " << static_cast<int>(keys);
        }
      }
    }
  }
}

// A table close to z order, as a simulation writes its grid: runs of equal
// z (levels), or a sorted table with a few rows moved, NaNs and both zeros
// among them.
std::vector<VectorRow> nearly_sorted_rows(std::size_t n, std::uint64_t seed, int kind) {
  std::vector<VectorRow> rows = random_rows(n, seed, kind == 2);
  std::mt19937_64 random(seed);
  if (kind == 0) {
    const std::size_t level = 1 + random() % 5000;
    for (std::size_t i = 0; i < n; ++i) rows[i].z = static_cast<double>(i / level) * 0.25;
  } else {
    rows = z_sorted_plain(rows);
    for (std::size_t k = 0; k < n / 100; ++k) std::swap(rows[random() % n], rows[random() % n]);
  }
  for (std::size_t i = 0; i < n; ++i) rows[i].u = static_cast<double>(i);
  return rows;
}

// The first sort (its keys copied by itself or written by the reading; its
// scratch just large enough or larger) at 1, 2 and 8 threads, against the
// plain sort.
void expect_z_sorts_as_plain(const std::vector<VectorRow>& original, std::size_t n, int kind,
                             bool with_spare_scratch,
                             std::initializer_list<int> thread_counts = {1, 2, 8}) {
  const std::vector<VectorRow> plain = kept_values(z_sorted_plain(original));
  const std::size_t spare = with_spare_scratch ? 7 : 0;
  for (const int threads : thread_counts) {
    for (const Keys keys : both_keys) {
      EXPECT_TRUE(same_bytes(sorted_fast(original, keys, threads, spare), plain))
          << n << " rows, kind " << kind << ", " << threads << ", keys " << static_cast<int>(keys);
    }
  }
}

// (Tables of 250,000 rows and more split into sub-ranges sorted on threads
// of their own.)
TEST(ZOrder, NearlySortedTablesSortThroughTheirKeys) {
  std::uint64_t seed = 100;
  for (const std::size_t n : {2, 3, 1000, 40000, 250000, 700000}) {
    for (const int kind : {0, 1, 2}) {
      expect_z_sorts_as_plain(nearly_sorted_rows(n, seed++, kind), n, kind, false);
    }
  }
}

// A table already in z order: levels of random lengths (from one row to
// many thousands), both zeros mixed in the level at 0 and infinite levels
// at both ends, or every z equal, or every z distinct, or levels all of
// one length, as a grid's. Rows tagged in u.
std::vector<VectorRow> rows_in_z_order(std::size_t n, std::uint64_t seed, int kind) {
  std::mt19937_64 random(seed);
  std::vector<VectorRow> rows = random_rows(n, seed, false);
  double z = -inf;
  std::size_t left_in_level = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (kind == 0 && left_in_level == 0) {
      left_in_level = 1 + (random() % 4 == 0 ? random() % 9000 : random() % 40);
      z = i == 0 ? -inf : (i + left_in_level >= n ? inf : std::nextafter(z, inf) + 0.5);
      if (z > -1.5 && z < 1.5) z = 0.0;
    }
    --left_in_level;
    if (kind == 0) {
      rows[i].z = z == 0.0 && random() % 2 ? -0.0 : z;
    } else {
      rows[i].z = kind == 1 ? 2.5 : static_cast<double>(kind == 2 ? i : i / 1400);
    }
    rows[i].u = static_cast<double>(i);
  }
  return rows;
}

TEST(ZOrder, TablesInZOrderMoveOnlyRowsOfEqualZ) {
  std::uint64_t seed = 300;
  // (The passes below the first few run on the threads from 16,384 rows on.)
  for (const std::size_t n : {0, 1, 2, 3, 5, 64, 1000, 46440, 300000}) {
    for (const int kind : {0, 1, 2, 3}) {
      expect_z_sorts_as_plain(rows_in_z_order(n, seed++, kind), n, kind, true, {1, 2, 3, 8, 15});
    }
  }
  // A lone row whose z is NaN is in order by itself.
  std::vector<VectorRow> one = {VectorRow{1, 2, nan_value, 3, 4, 5, 6, 7, 8}};
  for (const Keys keys : both_keys) EXPECT_TRUE(same_bytes(sorted_fast(one, keys, 2), one));
  // A lone row of phase 1 keeps all but its area.
  std::vector<VectorRow> lone = {VectorRow{1, 2, nan_value, 3, 4, 5, 6, 1, 8}};
  for (const Keys keys : both_keys) {
    EXPECT_TRUE(same_bytes(sorted_fast(lone, keys, 2), kept_values(lone)));
  }
}

// Above a million rows the key passes themselves are split over the threads.
TEST(ZOrder, LargeNearlySortedTablesSortThroughTheirKeysOnThreads) {
  for (const int kind : {0, 1}) {
    const std::vector<VectorRow> original = nearly_sorted_rows((1 << 20) + 12345, 900 + kind, kind);
    const std::vector<VectorRow> plain = kept_values(z_sorted_plain(original));
    for (const Keys keys : both_keys) {
      EXPECT_TRUE(same_bytes(sorted_fast(original, keys, 6), plain)) << "kind " << kind;
    }
  }
}

TEST(QuickSort, EveryColumnKeysTheSortAndWholeRowsMove) {
  // Row i holds 10 * i + c in column c, except the key column, whose keys
  // 9, 1, 5 put row 1 first, then row 2, then row 0.
  for (int column = 0; column < plain_row_columns; ++column) {
    std::vector<PlainRow> rows(3);
    for (int i = 0; i < 3; ++i) {
      for (int c = 0; c < plain_row_columns; ++c) column_value(rows[i], c) = 10.0 * i + c;
    }
    column_value(rows[0], column) = 9;
    column_value(rows[1], column) = 1;
    column_value(rows[2], column) = 5;
    quick_sort(column, rows.data(), 3);
    const std::vector<double> keys = {column_value(rows[0], column), column_value(rows[1], column),
                                      column_value(rows[2], column)};
    EXPECT_EQ(keys, (std::vector<double>{1, 5, 9})) << "column " << column;
    const int other = column == 0 ? 9 : 0;
    EXPECT_EQ(column_value(rows[0], other), 10.0 + other) << "column " << column;
    EXPECT_EQ(column_value(rows[1], other), 20.0 + other) << "column " << column;
    EXPECT_EQ(column_value(rows[2], other), 0.0 + other) << "column " << column;
  }
}

// A column a row does not have is refused, not taken for another one, and
// the rows stay as they were.
TEST(QuickSort, AColumnOutsideTheRowIsRefused) {
  for (const int column : {-1, plain_row_columns, plain_row_columns + 1, 1000}) {
    std::vector<PlainRow> rows(3);
    for (int i = 0; i < 3; ++i) {
      for (int c = 0; c < plain_row_columns; ++c) column_value(rows[i], c) = 10.0 * (3 - i) + c;
    }
    const std::vector<PlainRow> before = rows;
    try {
      quick_sort(column, rows.data(), 3);
      ADD_FAILURE() << "column " << column << " was taken";
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find("column " + std::to_string(column) + " "),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(same_bytes(rows, before)) << "column " << column;
    // The row's own column reader refuses it too.
    EXPECT_THROW(column_value(rows[0], column), std::out_of_range) << "column " << column;
    EXPECT_THROW(column_value(std::as_const(rows[0]), column), std::out_of_range);
  }
  // The fast table's row has no distance: its column 9 is refused as well.
  for (const int column : {-1, vector_row_columns, plain_row_columns, 1000}) {
    VectorRow row{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_THROW(column_value(row, column), std::out_of_range) << "column " << column;
    EXPECT_THROW(column_value(std::as_const(row), column), std::out_of_range);
  }
  VectorRow row{};
  for (int c = 0; c < vector_row_columns; ++c) column_value(row, c) = c + 1.0;
  EXPECT_TRUE(row.x == 1 && row.z == 3 && row.weight == 7 && row.area == 9);
}

// The interface vectors that the first sort picks out as it moves the rows
// are those that the bands stage finds in the sorted table: phases of -1, 1,
// 0, 0.5 and NaN, x on, below and above the cut-off, and NaN cut-offs.
TEST(ZOrder, SortFindsTheInterfaceVectorsTheBandsStageFinds) {
  std::uint64_t seed = 700;
  const double phases[] = {-1.0, 1.0, 1.0, -1.0, 0.0, 0.5, nan_value};
  for (const std::size_t n : {0, 1, 2, 1000, 46440, 300000}) {
    for (const int kind : {0, 1, 2, 3}) {
      std::vector<VectorRow> original = rows_in_z_order(n, seed, kind);
      std::mt19937_64 random(seed++);
      for (VectorRow& row : original) {
        row.phase = phases[random() % std::size(phases)];
        row.x = random() % 8 == 0 ? nan_value : static_cast<double>(random() % 5) * 0.25;
      }
      const std::vector<VectorRow> plain = z_sorted_plain(original);
      for (const double x_cutoff : {0.5, -inf, nan_value}) {
        const Bands expected = build_bands_plain(plain_rows(plain), x_cutoff, 1);
        for (const int threads : {1, 2, 8}) {
          for (const Keys keys : both_keys) {
            std::optional<std::vector<std::uint32_t>> vectors;
            const VectorTable fast =
                sorted_fast_table(original, keys, threads, 0, x_cutoff, &vectors);
            const std::string where = std::to_string(n) + " rows, kind " + std::to_string(kind) +
                                      ", " + std::to_string(threads) + " threads, keys " +
                                      std::to_string(static_cast<int>(keys));
            EXPECT_TRUE(same_bytes(values_of(fast), kept_values(plain))) << where;
            // A table in z order is nearly sorted: the sort moves its rows itself.
            ASSERT_TRUE(vectors.has_value()) << where;
            EXPECT_EQ(*vectors, expected.index.members) << where;
            const Bands bands = build_bands(fast.rows, fast.side, x_cutoff, threads, vectors);
            EXPECT_EQ(bands.index.band_begin, expected.index.band_begin) << where;
            EXPECT_EQ(bands.vof_count, expected.vof_count) << where;
            EXPECT_EQ(std::memcmp(&bands.area_total, &expected.area_total, sizeof(double)), 0);
          }
        }
      }
    }
  }
  // Keys out of order: the table is sorted, and the bands are left to their stage.
  const std::vector<VectorRow> shuffled = random_rows(5000, 9, true);
  const std::vector<VectorRow> plain = kept_values(z_sorted_plain(shuffled));
  for (const Keys keys : both_keys) {
    std::optional<std::vector<std::uint32_t>> vectors;
    EXPECT_TRUE(same_bytes(sorted_fast(shuffled, keys, 2, 0, 0.0, &vectors), plain));
    EXPECT_FALSE(vectors.has_value());
  }
}

TEST(ZOrder, TablesInRandomOrderAreLeftToTheRecordSort) {
  const std::vector<VectorRow> original = random_rows(50000, 7, false);
  const std::vector<VectorRow> plain = kept_values(z_sorted_plain(original));
  for (const Keys keys : both_keys) {
    std::optional<std::vector<std::uint32_t>> vectors;
    EXPECT_TRUE(same_bytes(sorted_fast(original, keys, 4, 0, 0.0, &vectors), plain));
    EXPECT_FALSE(vectors.has_value());  // the rows were not moved by the key order
  }
}

TEST(ZOrder, EqualZInTheQuicksortsOrder) {
  std::vector<VectorRow> rows(4);
  for (int i = 0; i < 4; ++i) rows[i] = VectorRow{0, 0, 7, double(i + 1), 0, 0, 0, 0, 0};
  rows = sorted_fast(rows, Keys::copied_by_the_sort, 4);
  std::vector<double> tags;
  for (const VectorRow& r : rows) tags.push_back(r.u);
  EXPECT_EQ(tags, (std::vector<double>{3, 4, 1, 2}));
}

// The (distance, position) pairs of all rows, as the distances stage leaves them.
std::vector<KeyIndex> pairs_of(std::span<const PlainRow> rows) {
  std::vector<KeyIndex> pairs(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    pairs[i] = {rows[i].distance, static_cast<std::uint32_t>(i)};
  }
  return pairs;
}

// The distance file as each form writes it.
std::string plain_file(std::vector<PlainRow> rows, double max_distance,
                       const testing::ScratchDir& scratch) {
  sort_by_distance_plain(rows);
  const auto path = scratch.file("plain");
  std::FILE* f = std::fopen(path.c_str(), "w");
  write_distance_file_plain(f, rows, max_distance);
  std::fclose(f);
  return scratch.read("plain");
}

// (The fast writer is given the rows without their distances, and the
// pairs.)
std::string fast_file(const std::vector<PlainRow>& rows, double max_distance, int threads,
                      const testing::ScratchDir& scratch) {
  std::vector<KeyIndex> all = pairs_of(rows);
  const NearOrder order(all, max_distance, threads);
  OutputFile out(scratch.file("fast").string(), OutputFile::Mode::direct);
  const VectorTable table = fast_table(rows);
  write_distance_file(out, table.rows, table.side, order.pairs(), max_distance, threads);
  out.commit();
  return scratch.read("fast");
}

TEST(DistanceFile, FastWriterGivesThePlainBytes) {
  const testing::ScratchDir scratch;
  std::uint64_t seed = 100;
  for (std::size_t n : {0, 1, 5, 2000, 200000}) {
    const std::vector<PlainRow> rows = rows_with_distances(n, seed++, true);
    for (double max_distance : {2.0, 0.0, -1.0, inf, nan_value, 0.25}) {
      const std::string expected = plain_file(rows, max_distance, scratch);
      for (int threads : {1, 2, 8}) {
        EXPECT_EQ(fast_file(rows, max_distance, threads, scratch), expected)
            << n << " rows, max " << max_distance << ", " << threads << " threads";
      }
    }
  }
}

// The positions (the tags in u) of the near rows in the order of the plain
// record sort on the rows themselves.
std::vector<std::uint32_t> plain_near_positions(std::vector<PlainRow> rows, double max_distance) {
  sort_by_distance_plain(rows);
  std::vector<std::uint32_t> positions;
  for (const PlainRow& r : rows) {
    if (max_distance >= std::abs(r.distance)) positions.push_back(static_cast<std::uint32_t>(r.u));
  }
  return positions;
}

// The positions of the near rows in the order that NearOrder leaves.
std::vector<std::uint32_t> near_positions(std::span<const KeyIndex> pairs, double max_distance) {
  std::vector<std::uint32_t> positions;
  for (const KeyIndex& p : pairs) {
    if (max_distance >= std::abs(p.key)) positions.push_back(p.index);
  }
  return positions;
}

TEST(NearOrder, NearRowsStandAsTheFullSortLeavesThem) {
  std::uint64_t seed = 500;
  for (std::size_t n : {0, 1, 2, 3, 100, 5000, 400000}) {
    for (bool with_nan : {false, true}) {
      const std::vector<PlainRow> rows = rows_with_distances(n, seed++, with_nan);
      for (double max_distance : {0.0, 0.25, 1.0, 1e9, inf, -1.0, nan_value}) {
        const auto expected = plain_near_positions(rows, max_distance);
        for (int threads : {1, 2, 15}) {
          std::vector<KeyIndex> pairs = pairs_of(rows);
          const NearOrder order(pairs, max_distance, threads);
          // Only near pairs are kept, so every pair is one of the expected.
          EXPECT_EQ(order.pairs().size(), expected.size());
          EXPECT_EQ(near_positions(order.pairs(), max_distance), expected)
              << n << " rows, max " << max_distance << ", " << threads << " threads";
        }
      }
    }
  }
}

TEST(DistanceFile, LineLayoutAndBoundary) {
  const testing::ScratchDir scratch;
  std::vector<PlainRow> rows = {
      PlainRow{0, 0, 0, 1.5, -2, 1e-7, 123456789, 1, 0, 5.0},  // exactly at the limit
      PlainRow{0, 0, 0, 9, 9, 9, 9, 1, 0, std::nextafter(5.0, 6.0)},
      PlainRow{0, 0, 0, 7, 7, 7, 7, -1, 0, -5.0},
      PlainRow{0, 0, 0, 8, 8, 8, 8, 1, 0, nan_value},
  };
  const std::string expected = "7 7 7 7 -5\n1.5 -2 1e-07 1.23457e+08 5\n";
  EXPECT_EQ(plain_file(rows, 5.0, scratch), expected);
  EXPECT_EQ(fast_file(rows, 5.0, 4, scratch), expected);
}

}  // namespace
}  // namespace vof::gapfinder
