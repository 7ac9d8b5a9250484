// What gapfinder.out says when its x cut-off selects no interface vector,
// or fewer than half of the rows of phase other than -1 and 1: the words in
// the data's own numbers, and nothing else of the run changed.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gapfinder/cutoffs.h"
#include "gapfinder/interface_rows.h"
#include "gapfinder_run_support.h"
#include "tests/gapfinder_rows.h"

namespace vof::gapfinder::testing {
namespace {

const std::string warning_start = "gapfinder.out: warning: no interface vector was selected";
const std::string note_start = "gapfinder.out: note: only ";

// Rows of phase 0 low in y only: no sample reaches the y cut-off, so the x
// cut-off is not a number and no row is selected.
std::vector<InputRow> low_interface() {
  std::vector<InputRow> rows;
  for (int i = 0; i < 6; ++i) {
    rows.push_back({0.1 * i, 0.0, 0.0, 1, 1, 1, 1, -1, 0});
    rows.push_back({0.1 * i, 0.25, 0.0, 2, 2, 2, 2, 0, 0.5});
    rows.push_back({0.1 * i, 1.0, 0.0, 3, 3, 3, 3, 1, 0});
  }
  return rows;
}

TEST(GapfinderSelection, NoInterfaceVectorIsWarnedOfInTheDatasNumbers) {
  const ScratchDir scratch;
  scratch.write("input", table_text(low_interface()));
  const RunResult fast = scratch.run(fast_program, {"1", "5", "0"});
  const std::string output = scratch.read("output");
  const std::string area = scratch.read("_Area_ULeye");
  const RunResult plain = scratch.run(plain_program, {"1", "5", "0"});
  ASSERT_EQ(fast.status, 0);
  EXPECT_EQ(fast.out, progress_text("0.6667", "-nan", 18, 0));
  EXPECT_EQ(fast.err.rfind(warning_start, 0), 0u) << fast.err;
  EXPECT_EQ(fast.err,
            "gapfinder.out: warning: no interface vector was selected: x cut-off not a number (no "
            "phase-0 row at y >= 0.666667); the 6 rows of phase other than -1 and 1 lie at y from "
            "0.25 to 0.25; distances are 11111.1 times the phase; vof-distance measures to all\n");
  // The run's bytes are those of the plain build, which reports the same.
  EXPECT_EQ(plain.out, fast.out);
  EXPECT_EQ(scratch.read("output"), output);
  EXPECT_EQ(scratch.read("_Area_ULeye"), area);
  EXPECT_EQ(plain.err, "gapfinder-plain" + fast.err.substr(std::string("gapfinder.out").size()));
}

TEST(GapfinderSelection, FewerThanHalfSelectedIsNoted) {
  // One sample far up sets the x cut-off to 10: of the eight rows of phase
  // other than -1 and 1 (the sample, six low rows and a NaN phase), only
  // the sample and one low row at x 10 are selected.
  std::vector<InputRow> rows = low_interface();
  rows.push_back({10, 100, 0, 4, 4, 4, 4, 0, 1});
  rows.push_back({10, 0.5, 0, 5, 5, 5, 5, 0.5, 1});
  rows.push_back({3, 0.5, 0, 5, 5, 5, 5, NAN, 1});
  const ScratchDir scratch;
  scratch.write("input", table_text(rows));
  const RunResult r = scratch.run(fast_program, {"1", "5", "0"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, note_start +
                       "2 of 9 rows of phase other than -1 and 1 were selected (x >= x cut-off "
                       "10): distances are to those alone; vof-distance measures to all\n");
  // Half or more selected: nothing is said.
  rows.resize(18);
  for (InputRow& row : rows) row.x += 10;
  rows.push_back({10, 100, 0, 4, 4, 4, 4, 0, 1});
  scratch.write("input", table_text(rows));
  const RunResult all = scratch.run(fast_program, {"1", "5", "0"});
  EXPECT_EQ(all.err, "");
}

TEST(GapfinderSelection, WordsForEachCase) {
  InterfaceRows none;
  EXPECT_FALSE(selection_word(none, 0, 0, 0.5, NAN));  // no rows: the reading warns
  const auto no_interface_row = selection_word(none, 3, 0, 0.5, NAN);
  ASSERT_TRUE(no_interface_row);
  EXPECT_STREQ(no_interface_row->kind, "warning");
  EXPECT_EQ(no_interface_row->text,
            "no interface vector was selected: no row of 3 has a phase other than -1 and 1; "
            "every distance is 11111.1 times the phase");

  InterfaceRows some{4, -1.5, 2.5, 0.0, 3.0};
  const auto short_of_cutoff = selection_word(some, 10, 0, 0.5, 7.0);
  ASSERT_TRUE(short_of_cutoff);
  EXPECT_EQ(short_of_cutoff->text,
            "no interface vector was selected: none of the 4 rows of phase other than -1 and 1 "
            "reaches the x cut-off 7 (x from 0 to 3, y from -1.5 to 2.5, y cut-off 0.5); "
            "distances are 11111.1 times the phase; vof-distance measures to all");
  EXPECT_FALSE(selection_word(some, 10, 2, 0.5, 1.0));  // half
  const auto few = selection_word(some, 10, 1, 0.5, 1.0);
  ASSERT_TRUE(few);
  EXPECT_STREQ(few->kind, "note");
}

TEST(GapfinderSelection, FoldsOfPartsJoinToTheWhole) {
  std::vector<VectorRow> rows;
  for (int i = 0; i < 1000; ++i) {
    const double phase = i % 7 == 0 ? 0.0 : i % 11 == 0 ? NAN : i % 2 ? 1.0 : -1.0;
    rows.push_back({std::sin(i * 1.0), std::cos(i * 3.0), 0, 0, 0, 0, 0, phase, 0});
  }
  rows[14].y = NAN;
  const VectorTable table = table_of(rows);
  const std::span<const TableRow> packed(table.rows);
  InterfaceRows whole;
  fold_interface_rows(whole, packed);
  // The cut-off stage's passes over the table, and its folds of parts of
  // 100 rows, as the reading makes them.
  std::vector<CutoffFold> folds(10);
  for (std::size_t k = 0; k < folds.size(); ++k) {
    fold_cutoff_rows(folds[k], packed.subspan(100 * k, 100), 0);
  }
  EXPECT_EQ(find_cutoffs(packed, folds, 2).interface_rows.count, whole.count);
  EXPECT_EQ(find_cutoffs_plain(plain_rows(rows), 1).interface_rows.count, whole.count);
  for (const int threads : {1, 3, 8}) {
    const InterfaceRows parts = find_cutoffs(packed, std::nullopt, threads).interface_rows;
    EXPECT_EQ(parts.count, whole.count);
    EXPECT_EQ(parts.y_low, whole.y_low);
    EXPECT_EQ(parts.y_high, whole.y_high);
    EXPECT_EQ(parts.x_low, whole.x_low);
    EXPECT_EQ(parts.x_high, whole.x_high);
  }
  // Multiples of 7 (phase 0) and of 11 but not 77 (NaN) among 0..999.
  EXPECT_EQ(whole.count, 143 + 91 - 13);
}

}  // namespace
}  // namespace vof::gapfinder::testing
