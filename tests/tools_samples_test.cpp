// Generated samples through the real programs, and the profile plot: a
// field gives a finite x cut-off and interface vectors in gapfinder.out, an
// ensemble fills the bins of bandprofile.out, a table to sort comes back
// whole from keyorder, and plot-profile draws a PNG from a stats-output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The compiled programs come from the build tree, while the two plotting scripts run straight from
// the source tree.
const fs::path bin_dir = VOF_BIN_DIR;
const fs::path plot_script = fs::path(VOF_SOURCE_DIR) / "tools" / "plot-profile";
const fs::path distances_script = fs::path(VOF_SOURCE_DIR) / "tools" / "plot-distances";

using vof::test_support::read_file;
using vof::test_support::ScratchDir;
using vof::test_support::shell_quoted;
using vof::test_support::shell_status;

// Runs `command` in `dir` with standard output to `stdout_file`.
int run_in(const fs::path& dir, const std::string& command, const std::string& stdout_file) {
  // The `&&` keeps the command from running elsewhere if the `cd` fails, and a relative
  // `stdout_file` lands in `dir` because the redirection happens after the `cd`. Both `command`
  // and `stdout_file` reach the shell unquoted, so callers must quote any path in them. Standard
  // error is dropped, which leaves the exit status as the only sign of why a run failed.
  return shell_status("cd " + shell_quoted(dir.string()) + " && " + command + " >" + stdout_file +
                      " 2>/dev/null");
}

std::string program(const char* name) { return shell_quoted((bin_dir / name).string()); }

std::size_t count_lines(const std::string& text) {
  std::size_t n = 0;
  // Each comparison adds 0 or 1. A last line without a newline is not counted: "a\nb" gives 1.
  for (char c : text) n += c == '\n';
  return n;
}

// The number after `label` in `text`.
double value_after(const std::string& text, const std::string& label) {
  // The first occurrence of the label counts. A missing label gives NaN, which fails every
  // ordering or equality check made on it, whereas a label with no number after it gives 0 from
  // strtod.
  const auto at = text.find(label);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// GoogleTest builds a new fixture object for each test, so the fixed file names the programs use
// cannot clash between tests.
class Samples : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so an unbuilt program is reported by
    // name and not as a puzzling exit status.
    for (const char* name : {"vof-generate", "gapfinder.out", "bandprofile.out", "keyorder"}) {
      ASSERT_TRUE(fs::exists(bin_dir / name)) << "build " << name << " first";
    }
  }
  ScratchDir dir_;
};

TEST_F(Samples, FieldGivesFiniteXCutoffAndInterfaceVectors) {
  // The same bounds must hold for the table in generated order and shuffled, so none of them may
  // depend on the order of the rows.
  for (const std::string order : {"", " --shuffle"}) {
    ASSERT_EQ(run_in(dir_.path(),
                     program("vof-generate") + " field --grid 40x31x30 --print-arguments" + order,
                     "arguments"),
              0);
    std::istringstream arguments(read_file(dir_ / "arguments"));
    // Kept as text so that gapfinder.out receives exactly the digits vof-generate printed.
    std::string z_spacing, max_distance;
    arguments >> z_spacing >> max_distance;
    // This is 1/30 to ten decimals, from the 30 layers of the 40x31x30 grid.
    ASSERT_EQ(z_spacing, "0.0333333333");
    ASSERT_EQ(
        run_in(dir_.path(), program("gapfinder.out") + " " + z_spacing + " " + max_distance + " 0",
               "printed"),
        0);
    const std::string printed = read_file(dir_ / "printed");
    const double x_cutoff = value_after(printed, "xCutoff: ");
    EXPECT_TRUE(std::isfinite(x_cutoff)) << printed;
    EXPECT_GT(x_cutoff, 0.0);
    EXPECT_LT(x_cutoff, 1.0);
    // 40 * 31 * 30 = 37200 is exactly representable in a double, so exact equality is sound here.
    EXPECT_EQ(value_after(printed, "Number of All Vectors: "), 40.0 * 31 * 30);
    const double interface = value_after(printed, "Number of VOF vectors: ");
    // The count must lie strictly between 30, the number of z layers, and 40 * 30 = 1200.
    EXPECT_GT(interface, 30.0) << "at least one interface vector per z layer";
    EXPECT_LT(interface, 40.0 * 30) << "the cut-off keeps part of the interface";
    std::istringstream area_file(read_file(dir_ / "_Area_ULeye"));
    // NaN start values make the checks below fail if the file turns out empty.
    double file_cutoff = NAN, area = NAN;
    area_file >> file_cutoff >> area;
    // The cut-off is written twice, to standard output and to this file; the tolerance leaves room
    // for different rounding of the two.
    EXPECT_NEAR(file_cutoff, x_cutoff, 1e-4);
    EXPECT_GT(area, 0.0);
    EXPECT_GT(count_lines(read_file(dir_ / "output")), 1000u);
  }
}

TEST_F(Samples, EnsembleFillsEveryBinOfTheBenchmarkArguments) {
  ASSERT_EQ(run_in(dir_.path(), program("vof-generate") + " ensemble --rows 200000", "/dev/null"),
            0);
  // Neither command names the table: the two programs meet through their default file name in the
  // scratch directory.
  ASSERT_EQ(run_in(dir_.path(), program("bandprofile.out") + " 0.01 0.2", "printed"), 0);
  std::istringstream stats(read_file(dir_ / "stats-output"));
  std::size_t bins = 0;
  for (std::string line; std::getline(stats, line); ++bins) {
    std::istringstream fields(line);
    // The centre is read only to reach the count in the second column. A line without a count
    // leaves 0 and fails.
    double centre = 0;
    long count = 0;
    fields >> centre >> count;
    EXPECT_GT(count, 1000) << line;
  }
  // Without this check an empty stats-output would pass, since the loop would never run.
  EXPECT_EQ(bins, 13u);
}

TEST_F(Samples, TableToSortComesBackWhole) {
  ASSERT_EQ(run_in(dir_.path(), program("vof-generate") + " input-to-sort --rows 50000 --shuffle",
                   "/dev/null"),
            0);
  ASSERT_EQ(run_in(dir_.path(), program("keyorder"), "printed"), 0);
  const std::string sorted = read_file(dir_ / "sorted-ascending");
  // One output line per generated row: the line that heads the input is not copied to the output.
  EXPECT_EQ(count_lines(sorted), 50000u);
  std::istringstream lines(sorted);
  // Lets the first key pass whatever its value.
  double previous = -INFINITY;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, group, key;
    fields >> id >> group >> key;
    const double value = std::strtod(key.c_str(), nullptr);
    // Equal neighbours are allowed: keys 1, 2, 2 pass, while 2, 1 fails.
    ASSERT_LE(previous, value) << line;
    previous = value;
  }
}

TEST_F(Samples, PlotProfileDrawsAPngOrSaysWhyNot) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  // 13 lines, as bandprofile.out writes them (the centres of a scale of 0.1).
  std::ofstream(dir_ / "stats-output")
      << "-0.074 10 1 0.1 0.2 0.1 0.01 0.02\n-0.045 0 -nan -nan -nan -nan -nan -nan\n"
         "-0.025 5 0.9 0.05 0.1 0.1 0.01 0.02\n-0.011 0 -nan -nan -nan -nan -nan -nan\n"
         "-0.004 0 -nan -nan -nan -nan -nan -nan\n0.000 7 0.5 0 0 0.1 0.01 0.02\n"
         "0.004 0 -nan -nan -nan -nan -nan -nan\n0.011 0 -nan -nan -nan -nan -nan -nan\n"
         "0.022 0 -nan -nan -nan -nan -nan -nan\n0.035 3 0.3 -0.05 -0.1 0.1 0.01 0.02\n"
         "0.050 0 -nan -nan -nan -nan -nan -nan\n0.070 0 -nan -nan -nan -nan -nan -nan\n"
         "0.095 0 -nan -nan -nan -nan -nan -nan\n";
  const std::string plot = shell_quoted(plot_script.string());
  // The optional third argument is the scale; the run after this one leaves it out.
  EXPECT_EQ(run_in(dir_.path(), plot + " stats-output profile.png 0.1", "/dev/null"), 0);
  EXPECT_EQ(read_file(dir_ / "profile.png").substr(0, 4), "\x89PNG");
  EXPECT_EQ(run_in(dir_.path(), plot + " stats-output plain.png", "/dev/null"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "plain.png"));

  // Status 2 stands for wrong arguments, here a missing picture name and a negative scale; status
  // 1 stands for input that is absent or has nothing to draw.
  EXPECT_EQ(run_in(dir_.path(), plot + " stats-output", "/dev/null"), 2);
  EXPECT_EQ(run_in(dir_.path(), plot + " stats-output x.png -1", "/dev/null"), 2);
  EXPECT_EQ(run_in(dir_.path(), plot + " missing x.png", "/dev/null"), 1);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // script opens it. Its only bin has a count of 0.
  std::ofstream(dir_ / "empty-bins") << "0.000 0 -nan -nan -nan -nan -nan -nan\n";
  EXPECT_EQ(run_in(dir_.path(), plot + " empty-bins x.png", "/dev/null"), 1);
  // The failing runs that name a picture all name this one, so a single check covers them.
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

TEST_F(Samples, PlotDistancesDrawsAPngOrSaysWhyNot) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  // Both sides, a run of zeros, and a row that is not a distance line.
  std::ofstream(dir_ / "output") << "1 0 0 1e-06 -0.1\n1 0 0 1e-06 -0.05\n0.5 0 0 1e-06 0\n"
                                    "0.5 0 0 1e-06 0\n0.2 0 0 1e-06 0.025\n0.2 0 0 1e-06 0.1\n";
  const std::string plot = shell_quoted(distances_script.string());
  EXPECT_EQ(run_in(dir_.path(), plot + " output distances.png", "/dev/null"), 0);
  EXPECT_EQ(read_file(dir_ / "distances.png").substr(0, 4), "\x89PNG");
  // The third argument here is a number of intervals, so 0 is refused below with status 2.
  EXPECT_EQ(run_in(dir_.path(), plot + " output ten.png 10", "/dev/null"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "ten.png"));

  EXPECT_EQ(run_in(dir_.path(), plot + " output", "/dev/null"), 2);
  EXPECT_EQ(run_in(dir_.path(), plot + " output x.png 0", "/dev/null"), 2);
  EXPECT_EQ(run_in(dir_.path(), plot + " missing x.png", "/dev/null"), 1);
  // A line of column names only, with no numeric row to take a distance from.
  std::ofstream(dir_ / "not-distances") << "x y z u v w weight phase area\n";
  EXPECT_EQ(run_in(dir_.path(), plot + " not-distances x.png", "/dev/null"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

}  // namespace
