// plot-profile on vof-profile's tables and on stats-output: the data it
// draws (--data: every bin, the hollow ones marked, the centres in the
// table's units), and arguments that try to run gnuplot commands: quotes,
// semicolons and `system` in every argument never run anything, numbers
// that are not numbers exit 2, and odd file names are only names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using vof::test_support::read_file;
using vof::test_support::RunResult;
using vof::test_support::ScratchDir;

const std::string plot_script = (fs::path(VOF_SOURCE_DIR) / "tools" / "plot-profile").string();

bool have_gnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

RunResult plot(const ScratchDir& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {plot_script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return vof::test_support::run_command(dir.path(), argv);
}

std::vector<std::vector<std::string>> tab_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// A small vof-profile table: five bins, of 100, 12, 0, 40 and 29 rows.
void write_profile(const ScratchDir& dir, const std::string& name) {
  std::string ensemble;
  const int rows[] = {100, 12, 0, 40, 29};
  for (int b = 0; b < 5; ++b) {
    for (int r = 0; r < rows[b]; ++r) {
      ensemble += std::to_string(1.0 + 0.01 * r) + " " + std::to_string(0.5 - 0.001 * r) + " 0.1 " +
                  std::to_string(1 + r % 3) + " " + std::to_string(0.1 * b + 0.05) + "\n";
    }
  }
  dir.write("ensemble", ensemble);
  const RunResult r = dir.run("vof-profile", {"--edges", "0:0.5:5", "-o", name});
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(PlotProfile, TheDataDrawnHoldsEveryBinWithTheHollowOnesMarked) {
  if (!have_gnuplot()) GTEST_SKIP() << "no gnuplot";
  ScratchDir dir("plot-profile");
  write_profile(dir, "profile.tsv");
  const RunResult r = plot(dir, {"--data", "drawn.tsv", "profile.tsv", "profile.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "profile.png").substr(0, 4), "\x89PNG");
  const auto data = tab_rows(read_file(dir / "drawn.tsv"));
  ASSERT_EQ(data.size(), 6u);
  EXPECT_EQ(data[0][0], "centre");
  EXPECT_EQ(data[0][2], "hollow");
  EXPECT_EQ(data[0][5], "sem_u");
  const char* hollow[] = {"0.0", "1.0", "1.0", "0.0", "1.0"};  // fewer than 30 rows
  const char* rows[] = {"100.0", "12.0", "0.0", "40.0", "29.0"};
  const auto table = tab_rows(read_file(dir / "profile.tsv"));
  for (std::size_t b = 0; b < 5; ++b) {
    EXPECT_EQ(data[b + 1][1], rows[b]) << b;
    EXPECT_EQ(data[b + 1][2], hollow[b]) << b;
    // The centre and the mean as the table holds them, to the last digit.
    EXPECT_EQ(std::strtod(data[b + 1][0].c_str(), nullptr),
              std::strtod(table[b + 1][2].c_str(), nullptr));
    EXPECT_EQ(data[b + 1][3] == "nan", table[b + 1][5] == "nan") << b;
  }
  // --min-rows decides; a comma-separated table reads the same.
  ASSERT_EQ(dir.run("vof-profile", {"--edges", "0:0.5:5", "--format", "csv", "-o", "p.csv"}).status,
            0);
  ASSERT_EQ(plot(dir, {"--min-rows", "5", "--data", "csv.tsv", "p.csv", "csv.png"}).status, 0);
  const auto csv = tab_rows(read_file(dir / "csv.tsv"));
  EXPECT_EQ(csv[2][2], "0.0");  // 12 rows: solid now
  EXPECT_EQ(csv[3][2], "1.0");  // 0 rows: hollow
  for (std::size_t b = 1; b <= 5; ++b) EXPECT_EQ(csv[b][0], data[b][0]);
}

TEST(PlotProfile, StatsOutputCentresComeFromTheFractionsWhenTheScaleIsGiven) {
  if (!have_gnuplot()) GTEST_SKIP() << "no gnuplot";
  ScratchDir dir("plot-profile");
  std::string stats;
  for (int b = 0; b < 13; ++b) stats += "0.000 50 1 0.5 0.1 0.1 0.01 0.02\n";  // rounded to 0.000
  dir.write("stats-output", stats);
  RunResult r = plot(dir, {"--data", "exact.tsv", "stats-output", "a.png", "0.002"});
  ASSERT_EQ(r.status, 0) << r.err;
  const double fractions[] = {-0.74, -0.45, -0.25, -0.11, -0.04, 0.0, 0.04,
                              0.11,  0.22,  0.35,  0.5,   0.7,   0.95};
  const auto exact = tab_rows(read_file(dir / "exact.tsv"));
  ASSERT_EQ(exact.size(), 14u);
  for (int b = 0; b < 13; ++b) {
    EXPECT_EQ(std::strtod(exact[b + 1][0].c_str(), nullptr), fractions[b] * 0.002) << b;
    EXPECT_EQ(exact[b + 1][5], "nan");  // no standard errors in a stats-output
  }
  r = plot(dir, {"--data", "rounded.tsv", "stats-output", "b.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("may coincide"), std::string::npos) << r.err;
  EXPECT_EQ(tab_rows(read_file(dir / "rounded.tsv"))[1][0], "0.0");
}

// Every argument in turn carries a quote, a semicolon and gnuplot's
// `system`; a mark file would show that a command ran.
TEST(PlotProfile, ArgumentsNeverRunAsGnuplotCommands) {
  if (!have_gnuplot()) GTEST_SKIP() << "no gnuplot";
  ScratchDir dir("plot-profile");
  write_profile(dir, "profile.tsv");
  const std::string attacks[] = {"1; system 'touch MARK'",
                                 "1'; system(\"touch MARK\"); '",
                                 "0.1\"; system 'touch MARK' #",
                                 "`touch MARK`",
                                 "1e400",
                                 "nan",
                                 "0x1p-3; system 'touch MARK'",
                                 " ",
                                 "-0.1"};
  for (const std::string& attack : attacks) {
    // Numbers: refused with status 2, nothing written.
    EXPECT_EQ(plot(dir, {"--min-rows", attack, "profile.tsv", "n.png"}).status, 2) << attack;
    EXPECT_EQ(plot(dir, {"profile.tsv", "n.png", attack}).status, 2) << attack;
    EXPECT_FALSE(fs::exists(dir / "n.png")) << attack;
    // Names: taken as names of files, whatever they hold.
    const std::string name = "p" + attack;
    if (name.find('/') != std::string::npos) continue;
    fs::copy_file(dir / "profile.tsv", dir / name, fs::copy_options::overwrite_existing);
    const RunResult r = plot(dir, {"--data", name + ".data", name, name + ".png"});
    EXPECT_EQ(r.status, 0) << attack << ": " << r.err;
    EXPECT_EQ(read_file(dir / (name + ".png")).substr(0, 4), "\x89PNG") << attack;
    EXPECT_TRUE(fs::exists(dir / (name + ".data"))) << attack;
    EXPECT_FALSE(fs::exists(dir / "MARK")) << attack;
  }
  EXPECT_FALSE(fs::exists(dir / "MARK"));
  // 0.1 is a scale, not a number of rows.
  EXPECT_EQ(plot(dir, {"--min-rows", "2.5", "profile.tsv", "n.png"}).status, 2);
  EXPECT_EQ(plot(dir, {"--min-rows", "0x10", "profile.tsv", "hex.png"}).status, 0);
}

TEST(PlotProfile, AFailedRunKeepsTheOldPicture) {
  if (!have_gnuplot()) GTEST_SKIP() << "no gnuplot";
  ScratchDir dir("plot-profile");
  dir.write("old.png", "old");
  dir.write("bad.tsv", "lo\thi\tcentre\n1\t2\n");
  EXPECT_EQ(plot(dir, {"bad.tsv", "old.png"}).status, 1);
  EXPECT_EQ(plot(dir, {"missing", "old.png"}).status, 1);
  EXPECT_EQ(read_file(dir / "old.png"), "old");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.tsv", "old.png"}));
}

}  // namespace
