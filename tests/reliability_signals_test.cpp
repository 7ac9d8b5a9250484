// SIGINT, SIGTERM and SIGHUP in the middle of a run: the program must
// remove every temporary it made, leave the old results as they were, and
// end by the same signal (status 128 + n to the shell).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability_support.h"
#include "tests/support/child_process.h"

namespace vof::reliability {
namespace {

using Clock = std::chrono::steady_clock;

// A program of the build started in a directory and not waited for, its
// standard streams /dev/null; killed and reaped if the test ends first.
class RunningProgram : public test_support::ChildProcess {
 public:
  RunningProgram(const fs::path& dir, const std::string& program,
                 const std::vector<std::string>& arguments)
      : ChildProcess(dir, argv_of(program, arguments), options()) {}

 private:
  static std::vector<std::string> argv_of(const std::string& program,
                                          const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {bin_path(program)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
  static test_support::ChildOptions options() {
    test_support::ChildOptions o;
    o.address_space = 4ULL << 30;
    return o;
  }
};

// The names in `dir` that start with a dot: the programs' temporaries.
std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) found.push_back(name);
  }
  return found;
}

struct NamedSignal {
  int number;
  const char* name;
};
const NamedSignal signals_to_send[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// gapfinder.out reads its input from a FIFO that the test feeds and holds
// open: the program is then caught in the middle of its reading, with its
// two temporaries made and nothing put in place.
TEST(Signals, DuringGapfinderTheTemporariesGoAndTheOldResultsStay) {
  const ProgramCase& p = program_cases()[0];
  for (const NamedSignal& s : signals_to_send) {
    SCOPED_TRACE(s.name);
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "input").c_str(), 0600), 0);
    write_file(dir / "output", "old output\n");
    write_file(dir / "_Area_ULeye", "old area");
    RunningProgram run(dir.path(), p.name, p.arguments);
    int feed = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (feed < 0 && Clock::now() < deadline && !run.ended()) {
      feed = ::open((dir / "input").c_str(), O_WRONLY | O_NONBLOCK);
      if (feed < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(feed, 0) << "the program never opened its input";
    ASSERT_EQ(::write(feed, p.sample.data(), p.sample.size()),
              static_cast<ssize_t>(p.sample.size()));
    while (temporaries_in(dir.path()).size() < 2 && Clock::now() < deadline && !run.ended()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(temporaries_in(dir.path()).size(), 2u) << "both outputs are written aside";
    run.signal(s.number);
    EXPECT_EQ(run.wait(), 128 + s.number);
    ::close(feed);
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(dir / "output"), "old output\n");
    EXPECT_EQ(read_file(dir / "_Area_ULeye"), "old area");
  }
}

std::string large_table(int lines) {
  std::string text = "1 header\n";
  char line[96];
  for (long long i = 0; i < lines; ++i) {
    const int n = std::snprintf(line, sizeof line, "%lld.%06lld the text of line %lld\n",
                                (i * 7919) % 100003, i % 999983, i);
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

// keyorder makes its temporary only to write the sorted lines, so the test
// watches for it and sends the signal the moment it appears, while the
// lines of a large table are still being written.
TEST(Signals, DuringKeyorderWriteTheTemporaryGoesAndTheOldResultStays) {
  const std::string table = large_table(2'000'000);
  for (const NamedSignal& s : signals_to_send) {
    SCOPED_TRACE(s.name);
    ScratchDir dir;
    write_file(dir / "input-to-sort", table);
    write_file(dir / "sorted-ascending", "old result\n");
    RunningProgram run(dir.path(), "keyorder", {});
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (temporaries_in(dir.path()).empty() && Clock::now() < deadline && !run.ended()) {
    }
    ASSERT_FALSE(temporaries_in(dir.path()).empty()) << "keyorder ended before it was caught";
    run.signal(s.number);
    EXPECT_EQ(run.wait(), 128 + s.number);
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(dir / "sorted-ascending"), "old result\n");
  }
}

// A signal the caller has ignored (nohup ignores SIGHUP) stays ignored: the
// run goes on to its normal end.
TEST(Signals, AnIgnoredHangupIsStillIgnored) {
  const ProgramCase& p = program_cases()[0];
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "input").c_str(), 0600), 0);
  RunOptions options;
  // The shell ignores SIGHUP for the program, then sends it once the
  // program has its input open (the feed's open returns only then).
  options.shell_prefix = "trap '' HUP; (exec 3>input; sleep 0.3; kill -HUP $(cat pid); printf '" +
                         std::string("0 0 0 1 2 3 1 1 0\\n") +
                         "' >&3) & sh -c 'echo $$ > pid; exec \"$@\"' sh";
  const RunResult o = run_program(p, dir.path(), options);
  EXPECT_TRUE(o.exited && o.status == 0) << describe(o);
  EXPECT_TRUE(dir.exists("output"));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

}  // namespace
}  // namespace vof::reliability
