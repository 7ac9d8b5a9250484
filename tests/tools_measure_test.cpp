// The benchmark's process runner (exit statuses, redirections, the working
// directory and the peak resident memory it reports) and the keyorder
// baseline sorter, which must sort clean tables to keyorder's bytes for
// the benchmark's comparison to mean anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "common/tool_error.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof::bench {
namespace {

namespace fs = std::filesystem;

MeasureRequest shell(const std::string& script) {
  return MeasureRequest{"", {}, {}, {"sh", "-c", script}};
}

using test_support::read_file;
using test_support::ScratchDir;

TEST(Measure, ReportsExitStatusAndSignals) {
  const std::vector<std::pair<std::string, int>> cases = {{"exit 0", 0},
                                                          {"exit 3", 3},
                                                          {"exit 255", 255},
                                                          {"kill -9 $$", 128 + 9},
                                                          {"kill -15 $$", 128 + 15}};
  for (const auto& [script, status] : cases) {
    EXPECT_EQ(run_measured(shell(script)).exit_status, status) << script;
  }
  EXPECT_EQ(run_measured({"", {}, {}, {"/nonexistent/program"}}).exit_status, 127);
}

TEST(Measure, RedirectsOutputAndRunsInTheDirectory) {
  const ScratchDir scratch("vof-measure");
  const fs::path& dir = scratch.path();
  MeasureRequest request = shell("pwd; echo problem >&2; echo here > file");
  request.directory = dir.string();
  request.stdout_path = (dir / "out").string();
  request.stderr_path = (dir / "err").string();
  EXPECT_EQ(run_measured(request).exit_status, 0);
  EXPECT_EQ(read_file(dir / "out"), fs::canonical(dir).string() + "\n");
  EXPECT_EQ(read_file(dir / "err"), "problem\n");
  EXPECT_EQ(read_file(dir / "file"), "here\n");
}

TEST(Measure, PeakMemoryFollowsTheChild) {
  // The shell holds a 40 MB string; a bare `true` holds almost nothing.
  const Measurement small = run_measured(shell("true"));
  const Measurement large =
      run_measured(shell("x=$(head -c 40000000 /dev/zero | tr '\\0' a); test ${#x} = 40000000"));
  EXPECT_EQ(large.exit_status, 0);
  EXPECT_GT(large.max_rss_kib, 39000);
  EXPECT_LT(small.max_rss_kib, 20000);
  EXPECT_GT(small.max_rss_kib, 0);
  EXPECT_GE(large.wall_seconds, 0.0);
  // Touching 40 MB takes fresh pages, each a fault (fewer on huge pages).
  EXPECT_GT(large.minor_faults, small.minor_faults);
}

TEST(Measure, ParsesOptionsBeforeTheCommand) {
  const std::vector<std::string_view> args = {"-C", "/tmp", "-o",   "a",  "-e",
                                              "b",  "--",   "prog", "-o", "x"};
  const MeasureRequest r = parse_measure_arguments(args);
  EXPECT_EQ(r.directory, "/tmp");
  EXPECT_EQ(r.stdout_path, "a");
  EXPECT_EQ(r.stderr_path, "b");
  EXPECT_EQ(r.command, (std::vector<std::string>{"prog", "-o", "x"}));
  const std::vector<std::vector<std::string_view>> bad = {{}, {"--"}, {"-C"}, {"-x", "--", "p"}};
  for (const auto& args_bad : bad) EXPECT_THROW(parse_measure_arguments(args_bad), ToolError);
  EXPECT_EQ(describe({1.5, 2048, 3}), "wall_seconds 1.500000 max_rss_kib 2048 exit_status 3");
  EXPECT_EQ(describe({1.5, 2048, 3, 0.25, 100, 2}, true),
            "wall_seconds 1.500000 max_rss_kib 2048 exit_status 3 system_seconds 0.250000 "
            "minor_faults 100 major_faults 2");
  const std::vector<std::string_view> kernel = {"--kernel", "--", "prog"};
  EXPECT_TRUE(parse_measure_arguments(kernel).kernel_figures);
  EXPECT_FALSE(parse_measure_arguments(std::vector<std::string_view>{"--", "prog"}).kernel_figures);
}

using test_support::RunResult;
using test_support::ScratchDir;

constexpr const char* baseline_sorter = "keyorder-baseline";

struct BaselineRun {
  RunResult result;
  bool output_exists = false;
  std::string output;
};

BaselineRun run_baseline(const std::string& table) {
  ScratchDir dir("vof-keyorder-baseline");
  dir.write("input-to-sort", table);
  BaselineRun run{dir.run(baseline_sorter), dir.exists("sorted-ascending"), ""};
  if (run.output_exists) run.output = dir.read("sorted-ascending");
  return run;
}

bool baseline_sorter_built() { return fs::exists(test_support::bin_path(baseline_sorter)); }

TEST(KeyorderBaseline, SortsLinesByTheKeyColumn) {
  ASSERT_TRUE(baseline_sorter_built()) << "build the keyorder-baseline target first";
  struct Case {
    const char* name;
    std::string table;
    std::string sorted;
  };
  const std::vector<Case> cases = {
      {"second column", "2 rest of header\nx 3\ny 1\nz 2\n", "y 1\nz 2\nx 3\n"},
      {"header only", "2 a b\n", ""},
      {"last line without newline", "1\n5 a\n4 b", "4 b\n5 a\n"},
      // The record sort's order of equal keys: R1, R2 come out as R2, R1.
      {"equal keys", "2\na 5\nb 5\n", "b 5\na 5\n"},
      // Keys 4, 3, NaN, 1 come out as NaN, 1, 3, 4.
      {"not-a-number key", "2\na 4\nb 3\nc nan\nd 1\n", "c nan\nd 1\nb 3\na 4\n"},
      {"infinite and exponent keys", "1\ninf a\n-1e3 b\n2.5e-1 c\n-inf d\n",
       "-inf d\n-1e3 b\n2.5e-1 c\ninf a\n"},
      {"no such column", "9\na 1\nb 2\n", ""},
      // The old pairing fault, kept: the commands skip only the blank first
      // line, so the header is a data line without a key, and every line
      // after it takes the key of the next one.
      {"blank before the field number", " \n\t 2\nx 3\ny 1\n", "x 3\n\t 2\n"},
  };
  for (const Case& c : cases) {
    const BaselineRun run = run_baseline(c.table);
    EXPECT_EQ(run.result.status, 0) << c.name << ": " << run.result.err;
    EXPECT_TRUE(run.output_exists) << c.name;
    EXPECT_EQ(run.output, c.sorted) << c.name;
  }
}

TEST(KeyorderBaseline, RejectsAFirstWordThatIsNoFieldNumber) {
  ASSERT_TRUE(baseline_sorter_built()) << "build the keyorder-baseline target first";
  const std::vector<std::string> tables = {
      "", " \n\t\n", "key a b\n1 2\n", "3x\n1 2 3\n", "1234567890123456\n1 2\n", "-1\n1 2\n"};
  for (const std::string& table : tables) {
    const BaselineRun run = run_baseline(table);
    EXPECT_NE(run.result.status, 0) << table;
    EXPECT_FALSE(run.output_exists) << table;
    EXPECT_NE(run.result.err.find("keyorder-baseline: "), std::string::npos) << run.result.err;
  }
}

// The benchmark checks this on its own table; here a smaller one of the
// same kind, shuffled so that the sort has work to do.
TEST(KeyorderBaseline, GivesKeyordersBytesOnAGeneratedTable) {
  ASSERT_TRUE(baseline_sorter_built()) << "build the keyorder-baseline target first";
  ScratchDir dir("vof-keyorder-baseline");
  const RunResult made = dir.run("vof-generate", {"input-to-sort", "--rows", "30000", "--seed", "5",
                                                  "--shuffle", "--line-bytes", "46"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(dir.run("keyorder").status, 0);
  const std::string expected = dir.read("sorted-ascending");
  ASSERT_EQ(dir.run(baseline_sorter).status, 0);
  EXPECT_EQ(dir.read("sorted-ascending"), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 30000);
}

// A table one line longer than the record table: the reading stops at the
// table's end, and the line left over is the last one.
TEST(KeyorderBaseline, StopsReadingAtAMillionRecords) {
  ASSERT_TRUE(baseline_sorter_built()) << "build the keyorder-baseline target first";
  std::string table = "1\n";
  for (int i = 0; i < 1'000'000; ++i) table += std::to_string(i % 1000) + "\n";
  table += "-1\n";
  const BaselineRun run = run_baseline(table);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1'000'000);
  EXPECT_EQ(run.output.substr(0, 2), "0\n") << "the left-over line -1 would come first";
  EXPECT_EQ(run.output.substr(run.output.size() - 4), "999\n");
}

}  // namespace
}  // namespace vof::bench
