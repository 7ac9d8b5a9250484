// End-to-end runs of gapfinder.out (and of gapfinder-plain where the two
// must agree on a failure) in fresh scratch directories.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/table_reader.h"
#include "gapfinder_run_support.h"

namespace vof::gapfinder::testing {
namespace {

const std::string argument_message =
    "\nSome of the arguments to `gapfinder.out' missing\n!!!Terminating!!!\n";

const std::vector<std::string> programs = {fast_program, plain_program};

std::string g_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

TEST(GapfinderProgram, WrongArgumentCountTouchesNoFile) {
  for (const std::string& program : programs) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{}, {"1"}, {"1", "2"}, {"1", "2", "3", "4"}}) {
      const ScratchDir scratch;
      scratch.write("input", "1 2 3 4 5 6 7 8 9\n");
      const RunResult r = scratch.run(program, arguments);
      EXPECT_EQ(r.status, 2) << program;
      EXPECT_EQ(r.out, argument_message) << program;
      EXPECT_EQ(r.err, "usage: " + program + " Z_SPACING MAX_DISTANCE IGNORED\n") << program;
      EXPECT_EQ(scratch.names(), std::vector<std::string>{"input"}) << program;
    }
  }
}

TEST(GapfinderProgram, EmptyInputReplacesTheOutputs) {
  for (const std::string& text : {std::string(), std::string(" \n\t\n")}) {
    const ScratchDir scratch;
    scratch.write("input", text);
    scratch.write("output", "old rows\n");
    scratch.write("_Area_ULeye", "old");
    const RunResult r = scratch.run(fast_program, {"0.1", "0.1", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, progress_text("-41152263.0000", "-nan", 0, 0));
    EXPECT_EQ(r.err, "gapfinder.out: input holds no rows (a row is 9 numbers)\n");
    EXPECT_EQ(scratch.read("output"), "");
    EXPECT_EQ(scratch.read("_Area_ULeye"), "-nan 0");
  }
}

// A sample row that alone sets the x cut-off to -1000: phase 0 and far above
// every other y, so every phase-0 row with x >= -1000 is an interface vector.
InputRow cutoff_sample(double z) { return {-1000, 1000, z, 0, 0, 0, 0, 0, 0}; }

TEST(GapfinderProgram, EqualDistancesInTheQuicksortsOrder) {
  // No interface vector except the far sample: the four rows get
  // 11111.1 times their phase, keys 2, 1, 2, 1 in z order, which the sort
  // leaves as rows 2, 4, 3, 1. The four interface rows of a second run, at
  // distance 0 each and one band each, come out as rows 3, 4, 1, 2.
  {
    const ScratchDir scratch;
    std::vector<InputRow> rows = {{0, 0, 1, 1, 0, 0, 0, 1, 0},
                                  {0, 0, 2, 2, 0, 0, 0, -1, 0},
                                  {0, 0, 3, 3, 0, 0, 0, 1, 0},
                                  {0, 0, 4, 4, 0, 0, 0, -1, 0}};
    scratch.write("input", table_text(rows));
    const RunResult r = scratch.run(fast_program, {"1", "20000", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, progress_text("0.0000", "-nan", 4, 0));
    EXPECT_EQ(scratch.read("output"),
              "2 0 0 0 -11111.1\n4 0 0 0 -11111.1\n3 0 0 0 11111.1\n1 0 0 0 11111.1\n");
    EXPECT_EQ(scratch.read("_Area_ULeye"), "-nan 0");
  }
  {
    const ScratchDir scratch;
    std::vector<InputRow> rows;
    for (int i = 1; i <= 4; ++i) rows.push_back({0, 0, double(i), double(i), 0, 0, 0, 0, 0.5});
    scratch.write("input", table_text(rows));
    const RunResult r = scratch.run(fast_program, {"1", "1", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, progress_text("0.0000", "0.0000", 4, 4));
    EXPECT_EQ(scratch.read("output"), "3 0 0 0 0\n4 0 0 0 0\n1 0 0 0 0\n2 0 0 0 0\n");
    EXPECT_EQ(scratch.read("_Area_ULeye"), "0 2");
  }
}

TEST(GapfinderProgram, NoInterfaceVectorAndNaNPhase) {
  const ScratchDir scratch;
  // The sample's x cut-off leaves the phase-0 row at x -2000 out of the
  // interface: it gets 11111.1 * 0 = 0. The NaN-phase row is an interface
  // vector but its own distance is NaN and it is never written; as a key of
  // the second sort that NaN also puts rows 4 and 2 out of ascending order
  // (the sort's steps, followed by hand: NaN, 0, -D, 0, D for rows 5, 4, 2, 3, 1).
  const std::vector<InputRow> rows = {{0, 0, 0, 1, 1, 1, 1, 1, 0},
                                      {0, 0, 0, 2, 2, 2, 2, -1, 0},
                                      {-2000, 0, 0, 3, 3, 3, 3, 0, 0},
                                      {-1000, 1000, 5e9, 4, 4, 4, 4, 0, 0},
                                      {-5, 1000, 9e9, 5, 5, 5, 5, NAN, 7}};
  scratch.write("input", table_text(rows));
  for (const auto& [max_distance, expected] : std::vector<std::pair<std::string, std::string>>{
           {"20000", "4 4 4 4 0\n2 2 2 2 -11111.1\n3 3 3 3 0\n1 1 1 1 11111.1\n"},
           {"11111", "4 4 4 4 0\n3 3 3 3 0\n"},
           {"0", "4 4 4 4 0\n3 3 3 3 0\n"},
           {"-1", ""},
           {"nan", ""}}) {
    const RunResult r = scratch.run(fast_program, {"1", max_distance, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, progress_text("666.6667", "-1000.0000", 5, 2));
    EXPECT_EQ(scratch.read("output"), expected) << max_distance;
    EXPECT_EQ(scratch.read("_Area_ULeye"), "-1000 7");
  }
}

TEST(GapfinderProgram, RowAtExactlyMaxDistanceIsWritten) {
  const ScratchDir scratch;
  // Interface vector at (0, 4, 0), rows at distance 5 of it in both phases.
  const std::vector<InputRow> rows = {
      {0, 4, 0, 1, 0, 0, 0, 0, 0}, {3, 0, 0, 2, 0, 0, 0, 1, 0}, {-3, 0, 0, 3, 0, 0, 0, -1, 0}};
  scratch.write("input", table_text(rows));
  const RunResult at = scratch.run(fast_program, {"1", "5", "0"});
  EXPECT_EQ(at.status, 0);
  EXPECT_EQ(scratch.read("output"), "3 0 0 0 -5\n1 0 0 0 0\n2 0 0 0 5\n");
  scratch.run(fast_program, {"1", "4.999999999", "0"});
  EXPECT_EQ(scratch.read("output"), "1 0 0 0 0\n");
}

TEST(GapfinderProgram, ThirdArgumentAndLineLayoutChangeNothing) {
  const std::vector<double> values = {0, 4, 0, 1, 0,  0, 0, 0, 0, 3, 0, 0,  2, 0,
                                      0, 0, 1, 0, -3, 0, 0, 3, 0, 0, 0, -1, 0, 99};
  std::string one_line, nine_per_line, one_per_line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    one_line += exact_text(values[i]) + " ";
    nine_per_line += exact_text(values[i]) + ((i + 1) % 9 == 0 ? "\n" : " ");
    one_per_line += exact_text(values[i]) + "\n";
  }
  std::string expected_out, expected_file;
  for (const auto& [text, third] : std::vector<std::pair<std::string, std::string>>{
           {nine_per_line, "0"}, {one_line, "abc"}, {one_per_line, "-7e3"}}) {
    const ScratchDir scratch;
    scratch.write("input", text);
    const RunResult r = scratch.run(fast_program, {"1", "10", third});
    EXPECT_EQ(r.status, 0);
    // 28 values: three rows, the last value dropped.
    EXPECT_NE(r.out.find("Number of All Vectors: 3\n"), std::string::npos);
    if (expected_out.empty()) {
      expected_out = r.out;
      expected_file = scratch.read("output");
    }
    EXPECT_EQ(r.out, expected_out);
    EXPECT_EQ(scratch.read("output"), expected_file);
  }
}

// The window of bands searched for a row: members at z 0, 1, ..., 9, one per
// band, at y 50, except at the edges of the expected window (y 20 and 21,
// the nearest that the window holds) and just outside it (y 1, nearer than
// anything inside). The query row at (0, 0, z) shows which bands were searched.
struct WindowCase {
  const char* what;
  std::string z_spacing;
  double query_z;
  int first_band;
  int last_band;
};

double member_y(int band, const WindowCase& c) {
  if (band == c.first_band) return 20;
  if (band == c.last_band) return 21;
  if (band == c.first_band - 1 || band == c.last_band + 1) return 1;
  return 50;
}

TEST(GapfinderProgram, WindowOfBandsAroundTheStartBand) {
  const std::vector<WindowCase> cases = {
      {"row in band 5", "1", 5, 3, 9},
      {"row at the lowest band", "1", 0, 0, 4},
      {"row at the highest band", "1", 9, 7, 9},
      {"row above all bands", "1", 12, 7, 9},
      {"first band within 0.9 z_spacing", "1", 2.5, 0, 6},
      {"z_spacing 0, exact z", "0", 5, 3, 9},
      {"z_spacing 0, no exact z", "0", 5.5, 7, 9},
      {"negative z_spacing", "-1", 5, 7, 9},
      {"NaN z_spacing", "nan", 5, 0, 4},
  };
  for (const WindowCase& c : cases) {
    const ScratchDir scratch;
    std::vector<InputRow> rows = {cutoff_sample(0)};
    for (int band = 0; band <= 9; ++band) {
      rows.push_back({0, member_y(band, c), double(band), 0, 0, 0, 0, 0, 0});
    }
    rows.push_back({0, 0, c.query_z, 7, 7, 7, 7, 1, 0});
    scratch.write("input", table_text(rows));
    const RunResult r = scratch.run(fast_program, {c.z_spacing, "1e9", "0"});
    ASSERT_EQ(r.status, 0) << c.what;
    double nearest = 123456789.0;
    for (int band = c.first_band; band <= c.last_band; ++band) {
      const double dy = member_y(band, c);
      const double dz = c.query_z - band;
      nearest = std::min(nearest, dy * dy + dz * dz);
    }
    const std::string output = scratch.read("output");
    const std::string expected_line = "7 7 7 7 " + g_text(std::pow(nearest, 0.5)) + "\n";
    ASSERT_GE(output.size(), expected_line.size());
    EXPECT_EQ(output.substr(output.size() - expected_line.size()), expected_line) << c.what;
  }
}

TEST(GapfinderProgram, RowBelowAllBandsStopsAtTheEmptyBandZero) {
  // With the row at z -3 in the table, band 0 opens at -3 and stays empty;
  // the row stops there and is measured against bands 0 to 4: the empty one
  // and the members at z 0 to 3. The member at z 4 (y 1) is out of reach,
  // the one at z 3 (y 21) is the nearest.
  const ScratchDir scratch;
  std::vector<InputRow> rows = {cutoff_sample(0)};
  for (int level = 0; level <= 9; ++level) {
    const double y = level == 3 ? 21 : level == 4 ? 1 : 50;
    rows.push_back({0, y, double(level), 0, 0, 0, 0, 0, 0});
  }
  rows.push_back({0, 0, -3, 7, 7, 7, 7, 1, 0});
  scratch.write("input", table_text(rows));
  const RunResult r = scratch.run(fast_program, {"1", "1e9", "0"});
  ASSERT_EQ(r.status, 0);
  const std::string expected_line = "7 7 7 7 " + g_text(std::pow(21.0 * 21 + 36, 0.5)) + "\n";
  const std::string output = scratch.read("output");
  ASSERT_GE(output.size(), expected_line.size());
  EXPECT_EQ(output.substr(output.size() - expected_line.size()), expected_line);
}

TEST(GapfinderProgram, ReadingEndsAtTextWithANote) {
  struct Case {
    std::string text;
    long long rows;
  };
  const std::string row = "0 0 0 1 2 3 4 1 0\n";
  const std::vector<Case> cases = {
      {row + row + "abc def\n", 2},
      {row + "0 0 0 1 - 3 4 1 0\n" + row, 1},  // the ninth read would convert: dropped
      {row + "0 0 0 1 2 3 4 1 infin\n", 1},
  };
  for (const std::string& program : programs) {
    for (const Case& c : cases) {
      const ScratchDir scratch;
      scratch.write("input", c.text);
      const RunResult r = scratch.run(program, {"1", "1e6", "0"});
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find("Number of All Vectors: " + std::to_string(c.rows) + "\n"),
                std::string::npos)
          << program << ": " << c.text;
      InputFile again(scratch.file("input").string());
      TableEnd end = read_numeric_table_plain(again, 9, [](std::span<const double>) {});
      EXPECT_TRUE(end.on_text);
      EXPECT_EQ(end.rows, c.rows);
      // Every row has phase 1: the run also warns that it has no interface vector.
      EXPECT_EQ(r.err, program + ": " + describe_text_end("input", end) + "\n" + program +
                           ": warning: no interface vector was selected: no row of " +
                           std::to_string(c.rows) +
                           " has a phase other than -1 and 1; every distance is 11111.1 times "
                           "the phase\n")
          << c.text;
    }
  }
}

TEST(GapfinderProgram, MissingOrDirectoryInputCreatesNoOutput) {
  for (const std::string& program : programs) {
    for (bool directory : {false, true}) {
      const ScratchDir scratch;
      if (directory) std::filesystem::create_directory(scratch.file("input"));
      scratch.write("output", "kept");
      const RunResult r = scratch.run(program, {"1", "1", "1"});
      EXPECT_EQ(r.status, 1) << program;
      EXPECT_EQ(r.out, "");
      const std::string reason = directory ? "cannot read 'input': Is a directory"
                                           : "cannot open 'input': No such file or directory";
      EXPECT_EQ(r.err, program + ": " + reason + "\n");
      EXPECT_EQ(scratch.read("output"), "kept");
      EXPECT_FALSE(scratch.exists("_Area_ULeye"));
    }
  }
}

TEST(GapfinderProgram, FullDiskIsReported) {
  for (const std::string& program : programs) {
    for (const std::string name : {"output", "_Area_ULeye"}) {
      const ScratchDir scratch;
      scratch.write("input", "0 0 0 1 2 3 4 0 0\n");
      std::filesystem::create_symlink("/dev/full", scratch.file(name));
      const RunResult r = scratch.run(program, {"1", "1", "1"});
      EXPECT_EQ(r.status, 1) << program << " " << name;
      EXPECT_EQ(r.out, progress_text("0.0000", "0.0000", 1, 1)) << program << " " << name;
      EXPECT_EQ(r.err, program + ": cannot write '" + name + "': No space left on device\n");
    }
  }
}

TEST(GapfinderProgram, AllocationFailureIsReported) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const ScratchDir scratch;
  ASSERT_GT(generate_field(scratch, 500000, 2, false), 400000);
  for (const std::string& program : programs) {
    // 40 MB of address space cannot hold the 40 MB table.
    const RunResult r =
        scratch.run(program, {"0.02", "0.1", "0"}, {.threads = 2, .address_space_kib = 40000});
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_EQ(r.out, "") << program;
    EXPECT_EQ(r.err, program + ": out of memory\n");
  }
}

TEST(GapfinderProgram, UncreatableOutputIsReported) {
  for (const std::string& program : programs) {
    const ScratchDir scratch;
    scratch.write("input", "0 0 0 1 2 3 4 0 0\n");
    std::filesystem::create_directory(scratch.file("_Area_ULeye"));
    const RunResult r = scratch.run(program, {"1", "1", "1"});
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, program + ": cannot create '_Area_ULeye': Is a directory\n");
  }
}

}  // namespace
}  // namespace vof::gapfinder::testing
