// The benchmark's process runner: exit statuses, redirections, the working
// directory and the peak resident memory it reports.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "common/tool_error.h"

namespace vof::bench {
namespace {

namespace fs = std::filesystem;

MeasureRequest shell(const std::string& script) {
  return MeasureRequest{"", {}, {}, {"sh", "-c", script}};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  std::string pattern = (fs::temp_directory_path() / "vof-measure-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  MeasureRequest request = shell("pwd; echo problem >&2; echo here > file");
  request.directory = dir.string();
  request.stdout_path = (dir / "out").string();
  request.stderr_path = (dir / "err").string();
  EXPECT_EQ(run_measured(request).exit_status, 0);
  EXPECT_EQ(read_file(dir / "out"), fs::canonical(dir).string() + "\n");
  EXPECT_EQ(read_file(dir / "err"), "problem\n");
  EXPECT_EQ(read_file(dir / "file"), "here\n");
  fs::remove_all(dir);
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
}

}  // namespace
}  // namespace vof::bench
