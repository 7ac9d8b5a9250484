// The fast table's 40-byte rows: the short decimal codes of u, v, w and
// weight, the phase class, and the rows kept whole beside the table. The
// truth is the C library's conversion of decimal text (strtod), which the
// codes must give back bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gapfinder/short_decimal.h"
#include "gapfinder/side_rows.h"
#include "gapfinder/table_row.h"
#include "gapfinder/vector_table.h"
#include "tests/gapfinder_rows.h"

namespace vof::gapfinder {
namespace {

// Comparing bits instead of values tells -0.0 from 0.0 and lets a NaN match itself, neither of
// which == on doubles does.
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

double read_decimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The text's value has a code, and the code gives the value back.
void expect_coded(const std::string& text) {
  // The code is held against strtod's double, not against the text, so two spellings of one value
  // count as the same. A failed ASSERT leaves only this helper, which is why the loops that call
  // it look at HasFailure themselves.
  const double value = read_decimal(text);
  const std::uint32_t code = encode_short_decimal(value);
  ASSERT_NE(code, no_short_decimal) << text;
  // A code has to fit in the low short_decimal_bits bits, with nothing set above them.
  EXPECT_EQ(code >> short_decimal_bits, 0u) << text;
  EXPECT_EQ(bits_of(decode_short_decimal(code)), bits_of(value)) << text;
}

TEST(ShortDecimal, EveryDecimalOfSevenDigitsComesBackBitForBit) {
  std::mt19937_64 random(20270103);
  char text[64];
  // Digits and powers at random over the whole range that codes, both signs.
  for (int i = 0; i < 200000; ++i) {
    const auto digits = static_cast<long>(random() % 10000000);
    // The power runs from -22 to 8, so seven full digits span the range: 1000000e-22 is 1e-16 and
    // 9999999e8 is 9.999999e14.
    const int power = -22 + static_cast<int>(random() % 31);  // magnitudes 1e-16 .. 1e15
    std::snprintf(text, sizeof text, "%s%lde%d", random() % 2 ? "-" : "", digits, power);
    // Few digits with a low power fall under the smallest magnitude that codes, as 5e-22 does.
    // Zero is let through although it is smaller still, because both 0 and -0 have codes.
    if (std::abs(read_decimal(text)) < 1e-16 && digits != 0) continue;
    expect_coded(text);
    if (HasFailure()) return;
  }
  // What "%g" prints of doubles of every magnitude in range.
  for (int i = 0; i < 200000; ++i) {
    const double value = std::uniform_real_distribution<double>(-1, 1)(random) *
                         std::pow(10.0, -15 + static_cast<int>(random() % 31));
    // "%g" gives at most six significant digits and "%.7g" at most seven, so rounding to text
    // brings an arbitrary double into the set that codes.
    std::snprintf(text, sizeof text, random() % 2 ? "%g" : "%.7g", value);
    if (std::abs(read_decimal(text)) < 1e-16) continue;
    expect_coded(text);
    if (HasFailure()) return;
  }
  // The edges of every decade: the fewest and the most digits, and the
  // powers of ten themselves, whose neighbours lie in another decade.
  for (int power = -16; power <= 15; ++power) {
    // With the outermost powers these give the ends of the range, 1e-16 and 9.999999e15.
    for (const char* digits : {"1", "1.000001", "9.999999", "5", "2.5"}) {
      std::snprintf(text, sizeof text, "%se%d", digits, power);
      expect_coded(text);
    }
  }
  for (const char* edge : {"0", "-0", "0.0000000", "1e-16", "9.999999e15", "9999999", "0.3"}) {
    expect_coded(edge);
  }
  EXPECT_TRUE(std::signbit(decode_short_decimal(encode_short_decimal(-0.0))));
}

TEST(ShortDecimal, ValuesThatNoCodeGivesBackHaveNone) {
  // The finite values fail either by magnitude (1e16 and 9.999999e-17 lie just outside the range)
  // or by digits: 0.12345678 and 12345678 have eight. The last two are close neighbours of 0.3 and
  // 0.5, which do code, so an encoder that rounded to the nearest short decimal would be caught
  // here.
  const double refused[] = {std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            1e-300,
                            1e300,
                            1e16,
                            9.999999e-17,
                            1.0 / 3.0,
                            read_decimal("0.12345678"),
                            read_decimal("12345678"),
                            read_decimal("0.30000000000000004"),
                            std::nextafter(0.5, 1.0)};
  for (const double value : refused) {
    EXPECT_EQ(encode_short_decimal(value), no_short_decimal) << value;
  }
  // Random bit patterns: most have no code; any that has one comes back.
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const double value = std::bit_cast<double>(random());
    const std::uint32_t code = encode_short_decimal(value);
    if (code != no_short_decimal) {
      EXPECT_EQ(bits_of(decode_short_decimal(code)), bits_of(value));
    }
  }
}

// Both rows are compared column by column in bits, so NaN columns and signed zeros count too.
void expect_same_values(const VectorRow& got, const VectorRow& want, std::size_t i) {
  for (int c = 0; c < input_columns; ++c) {
    EXPECT_EQ(bits_of(column_value(got, c)), bits_of(column_value(want, c)))
        << "row " << i << ", column " << c;
  }
}

TEST(TableRow, EveryKindOfRowGivesItsValuesBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // `aside` says whether the row is expected to be kept whole in the table's side rows. That
  // happens for a phase other than -1 and 1, or when one of u, v, w and weight has no code.
  struct Case {
    VectorRow row;
    PhaseClass phase;
    bool aside;
  };
  // The rows of phase 0, 0.95 and NaN carry values that all code, so the phase alone sends them
  // aside.
  const Case cases[] = {
      {{0.5, 1.5, 2.5, 0.221565, -0.0083, 1e-7, 1.50224e-07, 1.0, 7.0},
       PhaseClass::plus_one,
       false},
      {{-0.0, 1, 2, -0.1, 0.0, -0.0, 3, -1.0, 7.0}, PhaseClass::minus_one, false},
      {{0.5, 1.5, 2.5, 0.1, 0.2, 0.3, 0.4, 0.0, 0.125}, PhaseClass::zero, true},
      {{0.5, 1.5, 2.5, 0.1, 0.2, 0.3, 0.4, -0.0, 0.125}, PhaseClass::zero, true},
      {{0.5, 1.5, 2.5, 0.1, 0.2, 0.3, 0.4, 0.95, 3.0}, PhaseClass::other, true},
      {{0.5, 1.5, 2.5, 0.1, 0.2, 0.3, 0.4, nan, -2.0}, PhaseClass::other, true},
      // A phase of -1 or 1 whose values have no code: kept whole.
      {{1, 2, 3, 1.0 / 3.0, 0.2, 0.3, 0.4, 1.0, 5.0}, PhaseClass::plus_one, true},
      {{1, 2, 3, 0.1, 0.2, 0.3, nan, -1.0, 5.0}, PhaseClass::minus_one, true},
      {{nan, -nan, 1e300, 0.1, std::numeric_limits<double>::infinity(), 0.3, 0.4, 1.0, 5.0},
       PhaseClass::plus_one,
       true},
  };
  std::vector<VectorRow> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  const VectorTable table = table_of(rows);
  ASSERT_EQ(table.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TableRow& row = table.rows[i];
    EXPECT_EQ(phase_class(row), cases[i].phase) << "row " << i;
    EXPECT_EQ(kept_aside(row), cases[i].aside) << "row " << i;
    EXPECT_EQ(is_interface_row(row), is_interface_row(rows[i].phase)) << "row " << i;
    // Both zeros are candidates, since -0.0 == 0.0, while a NaN phase compares unequal and is not.
    EXPECT_EQ(is_cutoff_candidate(row), rows[i].phase == 0.0) << "row " << i;
    // The class alone cannot tell 0.0 from -0.0, nor 0.95 from NaN; the exact phase of such a row
    // has to come from the side rows.
    EXPECT_EQ(bits_of(phase_of(row, table.side)), bits_of(rows[i].phase)) << "row " << i;
    // The wanted row goes through kept_values because a row of phase -1 or 1 need not give its
    // area back: the first case has area 7 and is not kept aside.
    expect_same_values(values_of(row, table.side), kept_values(rows[i]), i);
  }
}

TEST(TableRow, RandomRowsGiveTheirValuesBack) {
  std::mt19937_64 random(99);
  const double phases[] = {-1.0, 1.0,  1.0, -1.0,
                           0.0,  -0.0, 0.5, std::numeric_limits<double>::quiet_NaN()};
  char text[64];
  const auto value = [&] {
    const double v = std::uniform_real_distribution<double>(-2, 2)(random) *
                     std::pow(10.0, -8 + static_cast<int>(random() % 12));
    // One value in ten keeps its full digits, so about two rows in three (0.9 to the fourth power,
    // 0.66) have short text in all of u, v, w and weight, and both ways of keeping a row of phase
    // -1 or 1 are met often.
    if (random() % 10 == 0) return v;  // all its digits: no code
    std::snprintf(text, sizeof text, "%g", v);
    return read_decimal(text);
  };
  std::vector<VectorRow> rows(50000);
  for (VectorRow& row : rows) {
    row = {value(), value(), value(), value(), value(), value(), value(), phases[random() % 8],
           value()};
  }
  const VectorTable table = table_of(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    expect_same_values(values_of(table.rows[i], table.side), kept_values(rows[i]), i);
    if (HasFailure()) return;
  }
}

TEST(SideRows, RowsPutOnManyThreadsStayAtTheirPlaces) {
  SideRows side;
  constexpr int threads = 8;
  constexpr std::size_t rows_per_thread = 40000;  // the places span several chunks
  // Sized before the threads start, so each worker appends to its own inner vector and no lock is
  // needed.
  std::vector<std::vector<std::uint32_t>> places(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&side, &places, t] {
      std::mt19937_64 random(static_cast<std::uint64_t>(t));
      std::size_t done = 0;
      while (done < rows_per_thread) {
        // Runs are 1 to 3000 places long, cut to what is left: with 39,500 done, a draw of 2000
        // becomes 500.
        const std::size_t run = std::min<std::size_t>(1 + random() % 3000, rows_per_thread - done);
        // The returned place is the first of `run` consecutive ones that belong to this thread
        // alone, which lets it fill them without further agreement with the others.
        const std::uint32_t first = side.take_places(run);
        for (std::size_t k = 0; k < run; ++k) {
          // Ids are unique over the threads, as each counts fewer than 1e6 rows: row 4 of thread 3
          // is 3000004. A row overwritten by another thread would show a foreign id.
          const double id = t * 1e6 + static_cast<double>(done + k);
          side.put(first + static_cast<std::uint32_t>(k), {id, -id, 0, 0, 0, 0});
          places[static_cast<std::size_t>(t)].push_back(first + static_cast<std::uint32_t>(k));
        }
        done += run;
      }
    });
  }
  // The places and rows are read only after every worker has ended.
  for (std::thread& worker : workers) worker.join();
  // The total is exact, so a run cut short at the end takes no more places than it fills.
  EXPECT_EQ(side.places_taken(), threads * rows_per_thread);
  for (int t = 0; t < threads; ++t) {
    for (std::size_t i = 0; i < rows_per_thread; ++i) {
      const SideRow& row = side[places[static_cast<std::size_t>(t)][i]];
      const double id = t * 1e6 + static_cast<double>(i);
      ASSERT_EQ(row.u, id);
      ASSERT_EQ(row.v, -id);
    }
  }
}

}  // namespace
}  // namespace vof::gapfinder
