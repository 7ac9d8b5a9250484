// tools/process-snapshots under faults: two runs into the same output
// directory at once, a signal in the middle of the snapshots, snapshot
// names that look like options or hold a newline, and the GNU parallel
// recipe of docs/many-snapshots.md run exactly as the document prints it.
//
// Where a run must be caught in the middle, gapfinder.out is replaced by a
// test double of its command line only: a script that notes its start,
// makes a temporary, waits for a release file and then runs the real
// gapfinder.out with the arguments it was given (or, on SIGTERM, removes
// its temporary and notes that it stopped).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vof::test_support::read_file;
using vof::test_support::read_file_if_exists;
using vof::test_support::run_command;
using vof::test_support::RunOptions;
using vof::test_support::RunResult;
using vof::test_support::ScratchDir;
using vof::test_support::shell_quoted;
using vof::test_support::shell_status;
using vof::test_support::write_file;

const fs::path bin_dir = VOF_BIN_DIR;
const fs::path source_dir = VOF_SOURCE_DIR;
const std::string script = (source_dir / "tools" / "process-snapshots").string();
const std::vector<std::string> numbers = {"0.0625", "0.1", "0.005", "0.1"};

bool have_parallel() {
  return shell_status("parallel --version 2>/dev/null | grep 'GNU parallel' >/dev/null") == 0;
}

// The ways to run the snapshots that this machine has.
std::vector<std::string> runners() {
  std::vector<std::string> ways = {"--no-parallel"};
  if (have_parallel()) ways.push_back("-j3");
  return ways;
}

std::vector<std::string> runner_arguments(const std::string& runner) {
  if (runner == "-j3") return {"-j", "3"};
  return {runner};
}

void make_executable(const fs::path& path, const std::string& text) {
  write_file(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// The test double of gapfinder.out described at the top, and the real
// bandprofile.out beside it, in `dir` (given to the script as --bin).
void make_waiting_gapfinder(const fs::path& dir) {
  fs::create_directories(dir);
  make_executable(dir / "gapfinder.out",
                  "#!/bin/bash\n"
                  "# Test double: stands in for gapfinder.out's command line only.\n"
                  "echo started >>\"$MARKS\"\n"
                  "trap 'rm -f partial-output; echo stopped >>\"$MARKS\"; exit 143' TERM\n"
                  ": >partial-output\n"
                  "for i in $(seq 1200); do\n"
                  "  [ -e \"$RELEASE\" ] && break\n"
                  "  sleep 0.05\n"
                  "done\n"
                  "rm -f partial-output\n"
                  "echo finished >>\"$MARKS\"\n"
                  "exec " +
                      shell_quoted((bin_dir / "gapfinder.out").string()) + " \"$@\"\n");
  fs::create_symlink(bin_dir / "bandprofile.out", dir / "bandprofile.out");
}

int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Waits (at most `seconds`) until `condition` holds.
template <class Condition>
bool eventually(const Condition& condition, int seconds = 60) {
  for (int i = 0; i < 20 * seconds; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// The script started and not waited for, its standard output and error in
// files. Stopped by SIGTERM (its own way to stop its workers), then
// SIGKILL, if the test ends first.
class RunningScript : public vof::test_support::ChildProcess {
 public:
  RunningScript(const fs::path& dir, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const fs::path& capture)
      : ChildProcess(dir, with_script(arguments), options(environment, capture)),
        err_(capture.string() + ".stderr") {}

  std::string err() const { return read_file(err_); }

 private:
  static std::vector<std::string> with_script(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
  static vof::test_support::ChildOptions options(const std::vector<std::string>& environment,
                                                 const fs::path& capture) {
    return {.environment = environment,
            .stdout_file = capture.string() + ".stdout",
            .stderr_file = capture.string() + ".stderr",
            .address_space = 8ULL << 30,  // a bound on what a broken run could take
            .terminate_first = true};
  }
  fs::path err_;
};

class SnapshotFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"vof-generate", "gapfinder.out", "bandprofile.out"}) {
      ASSERT_TRUE(fs::exists(bin_dir / program)) << "build " << program << " first";
    }
    fs::create_directories(dir_ / "tmp");
  }

  // A generated snapshot in dir_/`name`.
  void make_snapshot(const std::string& name, int seed) {
    const fs::path dir = dir_ / name;
    fs::create_directories(dir);
    write_file(dir / "input", generated(seed));
  }
  std::string generated(int seed) {
    const fs::path where = dir_ / ("generated-" + std::to_string(seed));
    if (!fs::exists(where / "input")) {
      fs::create_directories(where);
      EXPECT_EQ(shell_status("cd " + shell_quoted(where.string()) + " && " +
                             shell_quoted((bin_dir / "vof-generate").string()) +
                             " field --grid 24x20x16 --shuffle --seed " + std::to_string(seed) +
                             " 2>/dev/null"),
                0);
    }
    return read_file(where / "input");
  }

  // The arguments of a run into `out` over the snapshots `names`.
  std::vector<std::string> arguments(const std::vector<std::string>& options, const fs::path& bin,
                                     const fs::path& out, const std::vector<std::string>& names) {
    std::vector<std::string> a = options;
    for (const std::string& s :
         {std::string("--bin"), bin.string(), std::string("-o"), out.string()})
      a.push_back(s);
    a.insert(a.end(), numbers.begin(), numbers.end());
    a.insert(a.end(), names.begin(), names.end());
    return a;
  }
  std::vector<std::string> environment() const {
    return {"MARKS=" + (dir_ / "marks").string(), "RELEASE=" + (dir_ / "release").string(),
            "TMPDIR=" + (dir_ / "tmp").string()};
  }
  std::string marks() const { return read_file_if_exists(dir_ / "marks").value_or(""); }

  ScratchDir dir_{"vof-snapshot-faults"};
};

// bandprofile.out on the outputs of `names` joined by hand, in `hand`.
std::string stats_by_hand(const fs::path& root, const std::vector<std::string>& names,
                          const fs::path& hand) {
  fs::create_directories(hand);
  std::string joined;
  for (const std::string& name : names) joined += read_file(root / name / "output");
  write_file(hand / "ensemble", joined);
  EXPECT_EQ(shell_status("cd " + shell_quoted(hand.string()) + " && " +
                         shell_quoted((bin_dir / "bandprofile.out").string()) + " " + numbers[2] +
                         " " + numbers[3] + " >/dev/null"),
            0);
  return read_file(hand / "stats-output");
}

TEST_F(SnapshotFaults, NamesThatLookLikeOptionsOrHoldANewlineAreOnlyNames) {
  const std::vector<std::string> names = {"-", "-x", "new\nline", "a space", "--to"};
  for (std::size_t k = 0; k < names.size(); ++k) make_snapshot(names[k], static_cast<int>(k) + 1);
  int run = 0;
  for (const std::string& runner : runners()) {
    const fs::path out = dir_ / ("out-" + std::to_string(run++));
    // Relative names, from the directory that holds them.
    const RunResult result =
        run_command(dir_.path(),
                    [&] {
                      std::vector<std::string> a = {script};
                      const auto rest = arguments(runner_arguments(runner), bin_dir, out, names);
                      a.insert(a.end(), rest.begin(), rest.end());
                      return a;
                    }(),
                    {.environment = environment()});
    ASSERT_EQ(result.status, 0) << runner << ": " << result.err;
    EXPECT_EQ(read_file(out / "stats-output"), stats_by_hand(dir_.path(), names, dir_ / "hand"))
        << runner;
    // Each name's own input went through gapfinder.out, once, in its own
    // directory: its output is that of a run by hand on a copy.
    for (std::size_t k = 0; k < names.size(); ++k) {
      const fs::path copy = dir_ / ("copy-" + std::to_string(k));
      fs::create_directories(copy);
      write_file(copy / "input", read_file(dir_ / names[k] / "input"));
      ASSERT_EQ(shell_status("cd " + shell_quoted(copy.string()) + " && " +
                             shell_quoted((bin_dir / "gapfinder.out").string()) + " " + numbers[0] +
                             " " + numbers[1] + " 0 >/dev/null"),
                0);
      EXPECT_EQ(read_file(dir_ / names[k] / "output"), read_file(copy / "output"))
          << runner << " " << names[k];
    }
    // Nothing ran anywhere else: no output beside the snapshots, none in
    // the directory a `cd -` would have gone to.
    EXPECT_FALSE(fs::exists(dir_ / "output")) << runner;
    EXPECT_FALSE(fs::exists(dir_ / "gapfinder.log")) << runner;
    EXPECT_FALSE(fs::exists(dir_ / "new")) << runner;
    EXPECT_FALSE(fs::exists(dir_ / "line")) << runner;
  }
}

TEST_F(SnapshotFaults, ASecondRunIntoTheSameDirectoryIsRefusedAtOnceNamingTheLock) {
  for (int k = 1; k <= 3; ++k) make_snapshot("s" + std::to_string(k), k);
  const std::vector<std::string> names = {(dir_ / "s1").string(), (dir_ / "s2").string(),
                                          (dir_ / "s3").string()};
  make_waiting_gapfinder(dir_ / "waiting");
  const fs::path out = dir_ / "out";
  int round = 0;
  for (const std::string& runner : runners()) {
    fs::remove(dir_ / "release");
    fs::remove(dir_ / "marks");
    const fs::path capture = dir_ / ("first-" + std::to_string(round++));
    RunningScript first(dir_.path(),
                        arguments(runner_arguments(runner), dir_ / "waiting", out, names),
                        environment(), capture);
    ASSERT_TRUE(eventually([&] { return count_of(marks(), "started") >= 1; })) << runner;

    // The second one, with the real programs, is refused at once.
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> second = {script};
    const auto rest = arguments({"--no-parallel"}, bin_dir, out, names);
    second.insert(second.end(), rest.begin(), rest.end());
    const RunResult refused = run_command(dir_.path(), second, {.environment = environment()});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find((out / ".process-snapshots.lock").string()), std::string::npos)
        << refused.err;
    EXPECT_EQ(count_of(marks(), "finished"), 0) << "the refused run ran a snapshot";

    // The first one, released, ends with its own result.
    write_file(dir_ / "release", "");
    ASSERT_EQ(first.wait(), 0) << runner << ": " << first.err();
    EXPECT_EQ(read_file(out / "stats-output"),
              stats_by_hand(dir_.path(), {"s1", "s2", "s3"}, dir_ / "hand"));
    // The lock goes with the run: the next one may write.
    const RunResult after = run_command(dir_.path(), second, {.environment = environment()});
    EXPECT_EQ(after.status, 0) << after.err;
  }
  // Nothing of the runs' own is left: only the results and the lock file.
  EXPECT_EQ(vof::test_support::names_in(out),
            (std::vector<std::string>{".process-snapshots.lock", "ensemble", "stats-output"}));
  EXPECT_EQ(vof::test_support::names_in(dir_ / "tmp"), std::vector<std::string>{});
}

TEST_F(SnapshotFaults, ASignalStopsEveryWorkerKeepsTheOldResultsAndLeavesNoTemporary) {
  for (int k = 1; k <= 3; ++k) make_snapshot("s" + std::to_string(k), k);
  const std::vector<std::string> names = {(dir_ / "s1").string(), (dir_ / "s2").string(),
                                          (dir_ / "s3").string()};
  make_waiting_gapfinder(dir_ / "waiting");
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  write_file(out / "ensemble", "an earlier ensemble\n");
  write_file(out / "stats-output", "earlier statistics\n");
  for (const std::string& name : names) write_file(fs::path(name) / "output", "earlier output\n");
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  int round = 0;
  for (const std::string& runner : runners()) {
    for (const auto& [number, signal_name] : signals) {
      const std::string what = runner + " " + signal_name;
      fs::remove(dir_ / "marks");
      RunningScript run(dir_.path(),
                        arguments(runner_arguments(runner), dir_ / "waiting", out, names),
                        environment(), dir_ / ("run-" + std::to_string(round++)));
      // Under GNU parallel all three are running at once; one at a time
      // without it.
      const int running = runner == "--no-parallel" ? 1 : 3;
      ASSERT_TRUE(eventually([&] { return count_of(marks(), "started") >= running; })) << what;
      run.signal(number);
      EXPECT_EQ(run.wait(), 128 + number) << what << ": " << run.err();
      // When the script has ended, every worker it started has stopped.
      const std::string noted = marks();
      EXPECT_EQ(count_of(noted, "stopped"), count_of(noted, "started")) << what << "\n" << noted;
      EXPECT_EQ(count_of(noted, "finished"), 0) << what << "\n" << noted;
      // ... and stays stopped: nothing is started or finished later.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(marks(), noted) << what;
      EXPECT_EQ(read_file(out / "ensemble"), "an earlier ensemble\n") << what;
      EXPECT_EQ(read_file(out / "stats-output"), "earlier statistics\n") << what;
      for (const std::string& name : names) {
        EXPECT_EQ(read_file(fs::path(name) / "output"), "earlier output\n") << what;
        EXPECT_FALSE(fs::exists(fs::path(name) / "partial-output")) << what;
      }
      EXPECT_EQ(vof::test_support::names_in(out),
                (std::vector<std::string>{".process-snapshots.lock", "ensemble", "stats-output"}))
          << what;
      EXPECT_EQ(vof::test_support::names_in(dir_ / "tmp"), std::vector<std::string>{}) << what;
    }
  }
}

// The names in `dir` that start with a dot: gapfinder.out's temporaries.
std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : vof::test_support::names_in(dir))
    if (name.starts_with('.')) found.push_back(name);
  return found;
}

// The same with the real gapfinder.out, caught in its reading: each input
// is a FIFO that the test feeds and holds open, so a gapfinder.out left
// running would finish, and write its outputs, once the test lets go.
TEST_F(SnapshotFaults, ASignalStopsTheRealProgramsWhichLeaveNoTemporary) {
  const std::string rows = [&] {
    const std::string all = generated(1);
    std::size_t at = 0;
    for (int line = 0; line < 200; ++line) at = all.find('\n', at) + 1;
    return all.substr(0, at);
  }();
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  int round = 0;
  for (const std::string& runner : runners()) {
    for (const auto& [number, signal_name] : signals) {
      const std::string what = runner + " " + signal_name;
      std::vector<std::string> names;
      for (int k = 1; k <= 3; ++k) {
        const fs::path dir = dir_ / ("real-" + std::to_string(round) + "-" + std::to_string(k));
        fs::create_directories(dir);
        ASSERT_EQ(::mkfifo((dir / "input").c_str(), 0600), 0);
        write_file(dir / "output", "old output\n");
        write_file(dir / "_Area_ULeye", "old area");
        names.push_back(dir.string());
      }
      const fs::path out = dir_ / ("real-out-" + std::to_string(round++));
      RunningScript run(dir_.path(), arguments(runner_arguments(runner), bin_dir, out, names),
                        environment(), out.string() + "-capture");
      // Under GNU parallel the three read at once; one at a time without.
      const std::size_t reading = runner == "--no-parallel" ? 1 : 3;
      std::vector<int> feeds;
      for (std::size_t k = 0; k < reading; ++k) {
        int feed = -1;
        ASSERT_TRUE(eventually([&] {
          feed = ::open((fs::path(names[k]) / "input").c_str(), O_WRONLY | O_NONBLOCK);
          return feed >= 0 || run.ended();
        }));
        ASSERT_GE(feed, 0) << what << ": gapfinder.out never opened " << names[k];
        feeds.push_back(feed);
        ASSERT_EQ(::write(feed, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
        ASSERT_TRUE(eventually([&] { return temporaries_in(names[k]).size() == 2; }))
            << what << ": no temporaries in " << names[k];
      }
      run.signal(number);
      // A script that waited for its snapshots to end would wait for ever
      // here: the inputs are held open until it has ended.
      const bool ended = eventually([&] { return run.ended(); }, 20);
      if (!ended) {
        for (const int feed : feeds) ::close(feed);
        FAIL() << what << ": the script did not end on the signal";
      }
      EXPECT_EQ(run.wait(), 128 + number) << what << ": " << run.err();
      for (const std::string& name : names) {
        EXPECT_EQ(temporaries_in(name), std::vector<std::string>{}) << what << " " << name;
      }
      // Let go of the inputs: a gapfinder.out still running would now end.
      for (const int feed : feeds) ::close(feed);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      for (const std::string& name : names) {
        EXPECT_EQ(read_file(fs::path(name) / "output"), "old output\n") << what << " " << name;
        EXPECT_EQ(read_file(fs::path(name) / "_Area_ULeye"), "old area") << what << " " << name;
        EXPECT_EQ(temporaries_in(name), std::vector<std::string>{}) << what << " " << name;
      }
      EXPECT_FALSE(fs::exists(out / "stats-output")) << what;
    }
  }
  EXPECT_EQ(vof::test_support::names_in(dir_ / "tmp"), std::vector<std::string>{});
}

// GNU parallel takes no notice of SIGTERM while it starts up: a signal at
// any moment of the start must still stop the run, and no snapshot may
// start or finish once the script has ended.
TEST_F(SnapshotFaults, ASignalDuringTheStartStopsTheRunToo) {
  for (int k = 1; k <= 3; ++k) make_snapshot("s" + std::to_string(k), k);
  const std::vector<std::string> names = {(dir_ / "s1").string(), (dir_ / "s2").string(),
                                          (dir_ / "s3").string()};
  make_waiting_gapfinder(dir_ / "waiting");
  const fs::path out = dir_ / "out";
  int round = 0;
  for (const std::string& runner : runners()) {
    for (const int delay_ms : {0, 100, 200, 300}) {
      const std::string what = runner + " after " + std::to_string(delay_ms) + " ms";
      fs::remove(dir_ / "marks");
      RunningScript run(dir_.path(),
                        arguments(runner_arguments(runner), dir_ / "waiting", out, names),
                        environment(), dir_ / ("early-" + std::to_string(round++)));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      run.signal(SIGTERM);
      const int status = run.wait();
      EXPECT_EQ(status, 128 + SIGTERM) << what << ": " << run.err();
      const std::string noted = marks();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_EQ(marks(), noted) << what << ": a snapshot ran after the end";
      EXPECT_EQ(count_of(noted, "stopped"), count_of(noted, "started")) << what << "\n" << noted;
      EXPECT_EQ(count_of(noted, "finished"), 0) << what << "\n" << noted;
      EXPECT_FALSE(fs::exists(out / "stats-output")) << what;
      EXPECT_EQ(vof::test_support::names_in(dir_ / "tmp"), std::vector<std::string>{}) << what;
    }
  }
}

// The code block under "## GNU parallel by hand" in docs/many-snapshots.md,
// exactly as printed.
std::string recipe_from_the_document() {
  const std::string doc = read_file(source_dir / "docs" / "many-snapshots.md");
  const std::size_t heading = doc.find("\n## GNU parallel by hand\n");
  if (heading == std::string::npos) return "";
  const std::size_t open = doc.find("\n```sh\n", heading);
  const std::size_t next_heading = doc.find("\n## ", heading + 1);
  if (open == std::string::npos || open > next_heading) return "";
  const std::size_t start = open + 7;
  const std::size_t close = doc.find("\n```\n", start);
  if (close == std::string::npos) return "";
  return doc.substr(start, close - start + 1);
}

TEST_F(SnapshotFaults, TheGnuParallelRecipeStopsAtAFailureAndJoinsNoStaleOutput) {
  if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed";
  const std::string recipe = recipe_from_the_document();
  ASSERT_NE(recipe, "") << "no sh block under '## GNU parallel by hand'";
  write_file(dir_ / "recipe.sh", recipe);
  const std::string run_recipe = "cd " + shell_quoted(dir_.path().string()) +
                                 " && PATH=" + shell_quoted(bin_dir.string()) +
                                 ":\"$PATH\" bash recipe.sh >recipe.stdout 2>recipe.stderr";

  // Four snapshots, every one with an output of an earlier run, and an
  // earlier ensemble and result; the third cannot be read now.
  for (int k = 1; k <= 4; ++k) {
    const std::string name = "snapshots/s" + std::to_string(k);
    make_snapshot(name, k);
    write_file(dir_ / name / "output", "1 0 0 1 -0.01\n");
  }
  write_file(dir_ / "ensemble", "an earlier ensemble\n");
  write_file(dir_ / "stats-output", "earlier statistics\n");
  fs::remove(dir_ / "snapshots/s3/input");
  fs::create_directory(dir_ / "snapshots/s3/input");
  EXPECT_NE(shell_status(run_recipe), 0) << read_file(dir_ / "recipe.stderr");
  EXPECT_EQ(read_file(dir_ / "ensemble"), "an earlier ensemble\n");
  EXPECT_EQ(read_file(dir_ / "stats-output"), "earlier statistics\n");

  // Mended, the same recipe joins only what this run wrote.
  fs::remove(dir_ / "snapshots/s3/input");
  write_file(dir_ / "snapshots/s3/input", generated(3));
  ASSERT_EQ(shell_status(run_recipe), 0) << read_file(dir_ / "recipe.stderr");
  std::string joined;
  for (int k = 1; k <= 4; ++k) {
    const std::string output = read_file(dir_ / ("snapshots/s" + std::to_string(k)) / "output");
    EXPECT_NE(output, "1 0 0 1 -0.01\n") << "snapshot " << k << " kept its stale output";
    joined += output;
  }
  EXPECT_EQ(read_file(dir_ / "ensemble"), joined);
  EXPECT_EQ(read_file(dir_ / "stats-output"),
            stats_by_hand(dir_ / "snapshots", {"s1", "s2", "s3", "s4"}, dir_ / "hand"));
}

}  // namespace
