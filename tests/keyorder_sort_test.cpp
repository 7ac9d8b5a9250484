#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "keyorder/record_order.h"
#include "keyorder/sorted_output.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof::keyorder {
namespace {

using test_support::read_file;
using test_support::ScratchDir;

// A table of n records over one text, line i being "line i\n", with keys
// drawn from a few values (many equal keys), NaN and infinities mixed in
// when asked.
KeyedLines make_table(std::size_t n, std::uint64_t seed, bool with_nan) {
  std::mt19937_64 random(seed);
  KeyedLines lines;
  const double zero = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = "line ";
    line += std::to_string(i);
    line += '\n';
    double key = static_cast<double>(random() % 50) - 25.0;
    const auto r = random() % 1000;
    if (with_nan && r == 0) key = zero / zero;
    if (r == 1) key = std::numeric_limits<double>::infinity();
    if (r == 2) key = -std::numeric_limits<double>::infinity();
    if (r > 900) key = static_cast<double>(random()) / 3.0;
    lines.records.push_back({key, lines.text.size(), line.size()});
    lines.text += line;
  }
  return lines;
}

// The line offsets of the records, which name the lines uniquely.
std::vector<std::uint64_t> offsets(const std::vector<KeyedLine>& records) {
  std::vector<std::uint64_t> out;
  for (const KeyedLine& r : records) out.push_back(r.line_offset);
  return out;
}

TEST(SortRecords, SameOrderAsQuickSortStruct) {
  // Large enough that sub-ranges are sorted on threads of their own.
  for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 17u, 1000u, 300000u}) {
    for (const bool with_nan : {false, true}) {
      const KeyedLines lines = make_table(n, n + 11, with_nan);
      std::vector<KeyedLine> reference = lines.records;
      sort_records_plain(reference, 1);
      for (const int threads : {1, 2, 8}) {
        std::vector<KeyedLine> sorted = lines.records;
        sort_records(sorted, threads);
        ASSERT_EQ(offsets(sorted), offsets(reference)) << n << " " << threads;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
          ASSERT_EQ(std::memcmp(&sorted[i].key, &reference[i].key, sizeof(double)), 0);
        }
      }
    }
  }
}

TEST(SortRecords, EqualKeysComeOutInTheRecordSortOrder) {
  // Four equal keys: the quicksort leaves R3, R4, R1, R2.
  KeyedLines lines;
  for (int i = 1; i <= 4; ++i) {
    lines.records.push_back({1.0, lines.text.size(), 3});
    lines.text += 'R';
    lines.text += std::to_string(i);
    lines.text += '\n';
  }
  sort_records(lines.records, 4);
  ScratchDir dir;
  OutputFile out((dir / "out").string(), OutputFile::Mode::replace);
  write_sorted_lines(out, lines, 2);
  out.commit();
  EXPECT_EQ(read_file(dir / "out"), "R3\nR4\nR1\nR2\n");
}

TEST(QuickSortStruct, MovesWholeRecordsAndTouchesNothingBelowTwo) {
  std::vector<KeyedLine> lines = {{2.0, 0, 4}, {1.0, 4, 7}};
  for (const std::int64_t n : {0, 1, -1, -100}) {
    quick_sort_struct(lines.data(), n);
    EXPECT_EQ(lines[0].key, 2.0);
  }
  quick_sort_struct(lines.data(), 2);
  EXPECT_EQ(lines[0].line_offset, 4u);
  EXPECT_EQ(lines[0].line_length, 7u);
  EXPECT_EQ(lines[1].key, 2.0);
  EXPECT_EQ(lines[1].line_offset, 0u);
}

// The quicksort's own orders: equal keys, NaN stopping both scans.
TEST(QuickSortStruct, OrdersOfTheRecordSort) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> keys;
    std::vector<std::uint64_t> order;  // original positions, as left
  };
  const Case cases[] = {{{1, 1}, {1, 0}},
                        {{1, 1, 1}, {2, 1, 0}},
                        {{1, 1, 1, 1}, {2, 3, 0, 1}},
                        {{2, 1, 2, 1}, {1, 3, 2, 0}},
                        {{4, 3, nan, 1}, {2, 3, 1, 0}},
                        {{1, nan, 2}, {2, 1, 0}}};
  for (const Case& c : cases) {
    std::vector<KeyedLine> records;
    for (std::size_t i = 0; i < c.keys.size(); ++i) records.push_back({c.keys[i], i, 1});
    quick_sort_struct(records.data(), static_cast<std::int64_t>(records.size()));
    EXPECT_EQ(offsets(records), c.order);
  }
}

// All-equal keys, sorted and reversed tables, and adversarial ones: the
// plain sort and the fast one (which puts a range of equal keys in place at
// once) leave the same order.
TEST(SortRecords, SameOrderOnEqualAndPresortedKeys) {
  for (const std::size_t n : {1000u, 70000u}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<KeyedLine> records;
      for (std::size_t i = 0; i < n; ++i) {
        const double key = shape == 0   ? 7.0
                           : shape == 1 ? static_cast<double>(i)
                           : shape == 2 ? static_cast<double>(n - i)
                                        : static_cast<double>((i % 3) * (i % 5));
        records.push_back({key, i, 1});
      }
      std::vector<KeyedLine> plain = records;
      sort_records_plain(plain, 1);
      for (const int threads : {1, 4}) {
        std::vector<KeyedLine> fast = records;
        sort_records(fast, threads);
        EXPECT_EQ(offsets(fast), offsets(plain)) << n << " " << shape << " " << threads;
      }
    }
  }
}

// Tables large enough that the first pass is split over the threads and
// the pieces are shared out, in shapes that stress the splitting: all keys
// equal, few distinct keys, already sorted, reversed, a sorted table with
// its halves swapped, NaN and infinities at every few records, and a peak in
// the middle (every pass then splits off a single record).
TEST(SortRecords, SameOrderOnAdversarialTables) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Shape {
    const char* name;
    std::size_t n;
    double (*key)(std::size_t i, std::size_t n, double nan, double inf);
  };
  const Shape shapes[] = {
      {"all equal", 300000, [](std::size_t, std::size_t, double, double) { return 3.5; }},
      {"three keys", 300000,
       [](std::size_t i, std::size_t, double, double) { return static_cast<double>(i * 7 % 3); }},
      {"sorted", 300000,
       [](std::size_t i, std::size_t, double, double) { return static_cast<double>(i / 2); }},
      {"reversed", 300000,
       [](std::size_t i, std::size_t n, double, double) { return static_cast<double>(n - i); }},
      {"halves swapped", 300000,
       [](std::size_t i, std::size_t n, double, double) {
         return static_cast<double>((i + n / 2) % n);
       }},
      {"NaN and infinities", 300000,
       [](std::size_t i, std::size_t, double nan_key, double inf_key) {
         if (i % 7 == 3) return nan_key;
         if (i % 11 == 5) return i % 2 == 0 ? inf_key : -inf_key;
         return static_cast<double>(i * 2654435761u % 1000);
       }},
      {"peak in the middle", 20000,
       [](std::size_t i, std::size_t n, double, double) {
         return static_cast<double>(i < n / 2 ? i : n - i);
       }},
  };
  for (const Shape& shape : shapes) {
    std::vector<KeyedLine> records;
    for (std::size_t i = 0; i < shape.n; ++i)
      records.push_back({shape.key(i, shape.n, nan, inf), i, 1});
    std::vector<KeyedLine> plain = records;
    sort_records_plain(plain, 1);
    for (const int threads : {2, 5, 15}) {
      std::vector<KeyedLine> fast = records;
      sort_records(fast, threads);
      EXPECT_EQ(offsets(fast), offsets(plain)) << shape.name << " " << threads;
    }
  }
}

TEST(WriteSortedLines, SameBytesAsThePlainWriting) {
  ScratchDir dir;
  // The largest spans several chunks of a megabyte.
  for (const std::size_t n : {0u, 1u, 5000u, 100000u, 400000u}) {
    KeyedLines lines = make_table(n, 3 * n + 1, true);
    sort_records(lines.records, 4);
    OutputFile plain((dir / "plain").string(), OutputFile::Mode::replace);
    write_sorted_lines_plain(plain, lines, 1);
    plain.commit();
    for (const int threads : {1, 3, 8}) {
      // Through chunks written in order, and straight into a mapped room
      // (a room larger than the lines, as the whole line text gives it).
      for (const bool mapped : {false, true}) {
        OutputFile fast((dir / "fast").string(), OutputFile::Mode::replace);
        const std::span<char> room =
            mapped ? fast.map_room(lines.text.size() + 100) : std::span<char>();
        ASSERT_EQ(room.empty(), !mapped);
        write_sorted_lines(fast, lines, threads, room);
        fast.commit();
        const std::string written = read_file(dir / "fast");
        EXPECT_EQ(written, read_file(dir / "plain")) << n << " " << threads << " " << mapped;
        EXPECT_EQ(written.size(), lines.text.size());
      }
    }
  }
}

}  // namespace
}  // namespace vof::keyorder
