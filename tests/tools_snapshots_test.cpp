// tools/process-snapshots end to end: three generated snapshots, each run
// through gapfinder.out, joined and summarised by bandprofile.out once,
// must give what bandprofile.out gives on the concatenation made by hand.

#include <gtest/gtest.h>

#include <algorithm>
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
using vof::test_support::nul_separated_words;

// Both paths need to be absolute, since the command lines below change directory before they start
// a program from here.
const fs::path bin_dir = VOF_BIN_DIR;
const fs::path script = fs::path(VOF_SOURCE_DIR) / "tools" / "process-snapshots";

// The arguments that vof-generate suggests for a 24 x 20 x 16 field.
const std::string z_spacing = "0.0625", max_distance = "0.1";
// Kept as text because the values are pasted straight into command lines. The first pair,
// z_spacing and max_distance, also feeds the hand run of gapfinder.out; this pair feeds the hand
// run of bandprofile.out, so script and hand run cannot drift apart.
const std::string half_width = "0.005", distance_scale = "0.1";

using vof::test_support::read_file;
using vof::test_support::read_file_if_exists;
using vof::test_support::ScratchDir;
using vof::test_support::shell_status;
using vof::test_support::write_file;

// The paths here are quoted for the command lines the tests build.
std::string shell_quoted(const fs::path& p) { return vof::test_support::shell_quoted(p.string()); }

// Every file read here must be there: a missing one fails the test rather
// than reading as empty.
std::string read_present(const fs::path& path) {
  // Not an ASSERT, which needs a function returning void; the failure is recorded and the read
  // still goes on.
  EXPECT_TRUE(std::ifstream(path).is_open()) << "cannot read " << path;
  return read_file(path);
}

bool have_parallel() {
  // The status of the pipeline is that of grep, so a missing program and a different program of
  // the same name both give false.
  return shell_status("parallel --version 2>/dev/null | grep -q 'GNU parallel'") == 0;
}

// Gives each test a scratch directory of its own with three freshly generated snapshots, so a test
// may spoil an `input` without touching the others. A test runs the script through process() and
// then looks at the output directory, at the two files of captured output beside it, and at what
// was written in the snapshots.
class ProcessSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a program that is not built is
    // reported by name here instead of as a puzzling exit status later.
    for (const char* program : {"vof-generate", "gapfinder.out", "bandprofile.out"}) {
      ASSERT_TRUE(fs::exists(bin_dir / program)) << "build " << program << " first";
    }
    // Numbers start at 1 but places in snapshots_ at 0: snapshots_[1] is snapshot-2, generated
    // with seed 2.
    for (int seed = 1; seed <= 3; ++seed) {
      const fs::path dir = dir_ / ("snapshot-" + std::to_string(seed));
      fs::create_directory(dir);
      // The generator runs inside the snapshot's directory, where the tests later find `input`.
      // The && turns a failed cd into a failed setup rather than files written somewhere else.
      ASSERT_EQ(
          shell_status("cd " + shell_quoted(dir) + " && " + shell_quoted(bin_dir / "vof-generate") +
                       " field --grid 24x20x16 --shuffle --seed " + std::to_string(seed) +
                       " 2>/dev/null"),
          0);
      snapshots_.push_back(dir);
    }
  }

  // Runs the script with `options` into `out`; returns its exit status. What
  // it prints on standard error is left in `out`.stderr.
  int process(const std::string& options, const fs::path& out) {
    // `options` goes in unquoted so that "-j 2" reaches the script as two words; a path with
    // spaces must therefore be quoted by the caller.
    std::string command = shell_quoted(script) + " " + options + " --bin " + shell_quoted(bin_dir) +
                          " -o " + shell_quoted(out) + " " + z_spacing + " " + max_distance + " " +
                          half_width + " " + distance_scale;
    // The order of snapshots_ is the order of the arguments, and expect_same_as_hand_made joins in
    // that same order.
    for (const auto& dir : snapshots_) {
      command += ' ';
      command += shell_quoted(dir);
    }
    // The captured output goes beside `out`, as in joined.stderr for joined, not inside it: the
    // shell opens these files before the script starts, when `out` may not exist, and some tests
    // require that the script never creates it.
    return shell_status(command + " >" + shell_quoted(out.string() + ".stdout") + " 2>" +
                        shell_quoted(out.string() + ".stderr"));
  }

  std::string stderr_of(const fs::path& out) { return read_present(out.string() + ".stderr"); }

  // The ways to run the snapshots that this machine has.
  std::vector<std::string> runners() {
    // The plain loop comes first and needs nothing installed, so a test that goes through these
    // ways has at least one run.
    std::vector<std::string> ways = {"--no-parallel"};
    if (have_parallel()) ways.push_back("-j 2");
    return ways;
  }

  // bandprofile.out on the snapshots' outputs joined by hand.
  void expect_same_as_hand_made(const fs::path& out) {
    // Shared by repeated calls within one test: the directory may already exist, and the files in
    // it are written anew.
    const fs::path hand = dir_ / "by-hand";
    fs::create_directories(hand);
    std::string joined;
    // These are the files the script's run left in the snapshots, so the call must follow that run
    // and come before another one replaces them.
    for (const auto& dir : snapshots_) joined += read_present(dir / "output");
    // Without this, a run that produced nothing could match an empty join and pass. ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_FALSE(joined.empty());
    write_file(hand / "ensemble", joined);
    // bandprofile.out is given no file name, only two numbers, so it has to run where `ensemble`
    // was just written. The redirection comes after the cd and so lands in the same directory.
    ASSERT_EQ(shell_status("cd " + shell_quoted(hand) + " && " +
                           shell_quoted(bin_dir / "bandprofile.out") + " " + half_width + " " +
                           distance_scale + " >stdout"),
              0);
    // The comparisons are byte for byte: the order of the snapshots, the statistics and the
    // printed text must all agree.
    EXPECT_EQ(read_present(out / "ensemble"), joined);
    EXPECT_EQ(read_present(out / "stats-output"), read_present(hand / "stats-output"));
    EXPECT_EQ(read_present(out.string() + ".stdout"), read_present(hand / "stdout"));
  }

  ScratchDir dir_;
  std::vector<fs::path> snapshots_;
};

TEST_F(ProcessSnapshots, PlainLoopJoinsAsByHand) {
  ASSERT_EQ(process("--no-parallel", dir_ / "joined"), 0);
  expect_same_as_hand_made(dir_ / "joined");

  // Each snapshot was processed with the arguments given.
  const fs::path manual = dir_ / "manual";
  // The check by hand joins the script's own outputs, so it would not notice wrong arguments to
  // gapfinder.out. A separate run on a copy of one input does, and its own directory keeps it from
  // overwriting the output it is compared with.
  fs::create_directory(manual);
  fs::copy_file(snapshots_[1] / "input", manual / "input");
  ASSERT_EQ(
      shell_status("cd " + shell_quoted(manual) + " && " + shell_quoted(bin_dir / "gapfinder.out") +
                   " " + z_spacing + " " + max_distance + " 0 >/dev/null"),
      0);
  EXPECT_EQ(read_present(snapshots_[1] / "output"), read_present(manual / "output"));
}

TEST_F(ProcessSnapshots, GnuParallelGivesTheSameResult) {
  if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed";
  // With as many jobs as snapshots they may finish in any order, yet the join must still follow
  // the order of the arguments.
  ASSERT_EQ(process("-j 3", dir_ / "parallel"), 0);
  expect_same_as_hand_made(dir_ / "parallel");
}

TEST_F(ProcessSnapshots, FailedSnapshotsAreAllNamedAndStopTheRunBeforeTheStatistics) {
  // An `input` that is a directory cannot be read as a table; two of them.
  for (const int k : {0, 2}) {
    // The file has to go first, since a directory cannot be made under a name already taken.
    // Snapshots 0 and 2 are spoiled with a good one between them, so a run that stops at its first
    // failure would miss the second.
    fs::remove(snapshots_[k] / "input");
    fs::create_directory(snapshots_[k] / "input");
  }
  int run = 0;
  for (const std::string& options : runners()) {
    const fs::path out = dir_ / ("failed-" + std::to_string(run++));
    fs::create_directories(out);
    // Planted before the run: finding it unchanged shows that a failed run neither replaces nor
    // removes earlier statistics.
    write_file(out / "stats-output", "an earlier result\n");
    EXPECT_EQ(process(options, out), 1) << options;
    EXPECT_EQ(read_present(out / "stats-output"), "an earlier result\n") << options;
    EXPECT_FALSE(fs::exists(out / "ensemble")) << options;
    const std::string said = stderr_of(out);
    for (const int k : {0, 2}) {
      // The semicolon closes the path, so a longer path that merely begins the same way does not
      // match.
      EXPECT_NE(said.find("FAILED (exit status 1): " + snapshots_[k].string() + ";"),
                std::string::npos)
          << options << "\n"
          << said;
      EXPECT_NE(said.find((snapshots_[k] / "gapfinder.log").string()), std::string::npos) << said;
    }
    // The sound snapshot in the middle must not be blamed for its neighbours.
    EXPECT_EQ(said.find("FAILED (exit status 1): " + snapshots_[1].string() + ";"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("2 of 3 snapshots failed"), std::string::npos) << said;
  }
}

TEST_F(ProcessSnapshots, SnapshotThatStartsWithAHeaderFailsTheRun) {
  const std::string rows = read_present(snapshots_[1] / "input");
  // The same nine columns with a line of names on top. Unlike text after the rows, which a later
  // test accepts, this must fail the snapshot.
  write_file(snapshots_[1] / "input", "x y z u v w weight phase area\n" + rows);
  int run = 0;
  for (const std::string& options : runners()) {
    const fs::path out = dir_ / ("header-" + std::to_string(run++));
    EXPECT_EQ(process(options, out), 1) << options;
    // Nothing was planted in `out` this time, so neither file may exist, whether or not the
    // directory was made.
    EXPECT_FALSE(fs::exists(out / "stats-output")) << options;
    EXPECT_FALSE(fs::exists(out / "ensemble")) << options;
    const std::string said = stderr_of(out);
    EXPECT_NE(said.find("FAILED (exit status 1): " + snapshots_[1].string() + ";"),
              std::string::npos)
        << options << "\n"
        << said;
    EXPECT_NE(said.find("1 of 3 snapshots failed"), std::string::npos) << said;
  }
}

TEST_F(ProcessSnapshots, ReadingThatEndedEarlyIsListedInTheSummary) {
  // Text after the rows: the rows before it count, and the run goes on.
  std::string rows = read_present(snapshots_[2] / "input");
  write_file(snapshots_[2] / "input", rows + "end of table\n");
  for (const std::string& options : runners()) {
    // Named by the length of the options, 13 for "--no-parallel" and 4 for "-j 2". Another way to
    // run with one of these lengths would share a directory.
    const fs::path out = dir_ / ("early-" + std::to_string(options.size()));
    // An early end is a remark and not a failure: the status stays 0 and the statistics are still
    // made.
    EXPECT_EQ(process(options, out), 0) << options;
    EXPECT_TRUE(fs::exists(out / "stats-output")) << options;
    const std::string said = stderr_of(out);
    EXPECT_NE(said.find("reading ended early: " + snapshots_[2].string()), std::string::npos)
        << options << "\n"
        << said;
    EXPECT_EQ(said.find("reading ended early: " + snapshots_[0].string()), std::string::npos)
        << said;
    EXPECT_NE(said.find("1 of 3 snapshots ended their reading early"), std::string::npos) << said;
  }
}

TEST_F(ProcessSnapshots, ProgressOnlyWhenStandardErrorIsATerminal) {
  for (const std::string& options : runners()) {
    const fs::path out = dir_ / ("quiet-" + std::to_string(options.size()));
    // process() sends standard error to a file, so this run has no terminal there.
    ASSERT_EQ(process(options, out), 0) << options;
    const std::string said = stderr_of(out);
    EXPECT_EQ(said.find("snapshot 1 of 3"), std::string::npos) << said;
    EXPECT_EQ(said.find('%'), std::string::npos) << "a progress bar: " << said;
  }
  // The checks above need no terminal and have already run when the rest is skipped. The word
  // inside the quotes is the system's script(1), not the `script` path under test.
  if (shell_status("command -v script >/dev/null") != 0)
    GTEST_SKIP() << "no script(1) for a terminal";
  // script(1) gives the run a terminal of its own and copies what it shows.
  const fs::path out = dir_ / "watched";
  // Built here and not by process(), whose redirection of standard error would take the terminal
  // away again.
  std::string command = shell_quoted(script) + " --no-parallel --bin " + shell_quoted(bin_dir) +
                        " -o " + shell_quoted(out) + " " + z_spacing + " " + max_distance + " " +
                        half_width + " " + distance_scale;
  for (const auto& dir : snapshots_) command += " " + shell_quoted(dir);
  // The whole command is one argument of -c, so it is quoted once more around the paths already
  // quoted in it. With -e the status is that of the command run, which makes the comparison with 0
  // meaningful.
  ASSERT_EQ(shell_status("script -q -e -c " + vof::test_support::shell_quoted(command) + " " +
                         shell_quoted(dir_ / "typescript") + " </dev/null >/dev/null"),
            0);
  const std::string shown = read_present(dir_ / "typescript");
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NE(shown.find("snapshot " + std::to_string(k) + " of 3"), std::string::npos) << shown;
  }
}

TEST_F(ProcessSnapshots, RejectsMissingDirectoriesAndArguments) {
  const std::string base = shell_quoted(script) + " --bin " + shell_quoted(bin_dir) + " -o " +
                           shell_quoted(dir_ / "never") + " ";
  EXPECT_EQ(
      shell_status(base + "0.1 0.1 0.005 0.1 " + shell_quoted(dir_ / "absent") + " 2>/dev/null"),
      1);
  // With one number left out, the directory takes the place of the fourth and no snapshot remains.
  // That is status 2, where a directory that is absent or a job count of 0 gives 1.
  EXPECT_EQ(shell_status(base + "0.1 0.1 0.005 " + shell_quoted(snapshots_[0]) + " 2>/dev/null"),
            2);
  EXPECT_EQ(
      shell_status(base + "-j 0 0.1 0.1 0.005 0.1 " + shell_quoted(snapshots_[0]) + " 2>/dev/null"),
      1);
  // All three refusals must come before the output directory is made.
  EXPECT_FALSE(fs::exists(dir_ / "never"));
}

// Test doubles of the command lines of vof-distance and vof-profile (and a
// gapfinder.out that first prints given lines on standard error), beside
// the real programs, in `dir`. Each double notes its arguments, NUL-separated,
// and writes a plausible result; they check nothing of their input.
void make_doubles(const fs::path& dir) {
  fs::create_directories(dir);
  // The doubles are run as programs by the script, so writing the text is not enough; the owner
  // also needs permission to execute.
  const auto executable = [](const fs::path& path, const std::string& text) {
    write_file(path, text);
    fs::permissions(path, fs::perms::owner_all);
  };
  // Arguments, `output` and `say-on-stderr` are all relative names, so they are found in a
  // snapshot only if the script starts the program in that snapshot's directory. The last line
  // goes to standard output, and a test expects it as the whole of vof-distance.log.
  executable(dir / "vof-distance",
             "#!/bin/bash\n"
             "# Test double: vof-distance's command line only.\n"
             "printf '%s\\0' \"$@\" >vof-distance.args\n"
             "[ ! -e say-on-stderr ] || cat say-on-stderr >&2\n"
             "printf '1 0 0 1 -0.01\\n0.5 0 0 1 0\\n0.2 0 0 1 0.02\\n' >output\n"
             "echo 'Number of All Vectors: 3'\n");
  // CALLS must be set, as process_with does. Each input file adds a line with its path and its
  // number of lines. With PROFILE_FAILS set it fails only after writing, so a partly filled
  // temporary is there for the script to clear away.
  executable(dir / "vof-profile",
             "#!/bin/bash\n"
             "# Test double: vof-profile's command line only; writes one line per file.\n"
             "printf '%s\\0' \"$@\" >\"$CALLS/vof-profile.args\"\n"
             "out=/dev/stdout\n"
             "while [ $# -gt 0 ]; do\n"
             "  case $1 in\n"
             "    -o) out=$2; shift 2 ;;\n"
             "    --edges | --edges-file) shift 2 ;;\n"
             "    *) echo \"$1 $(wc -l <\"$1\")\" >>\"$out\"; shift ;;\n"
             "  esac\n"
             "done\n"
             "[ -z \"${PROFILE_FAILS:-}\" ] || { echo 'vof-profile: failed' >&2; exit 1; }\n");
  // exec with a process substitution keeps the exit status of the real gapfinder.out, where a
  // pipeline would give that of grep; the test of a failed snapshot depends on it. The given lines
  // are printed before the filter is in place and so pass untouched.
  executable(
      dir / "gapfinder.out",
      "#!/bin/bash\n"
      "# Test double: prints given lines on standard error, then runs gapfinder.out,\n"
      "# leaving out its own word on the interface vectors it selected (the\n"
      "# samples' fields give one), so that only the given lines speak.\n"
      "[ ! -e say-on-stderr ] || cat say-on-stderr >&2\n"
      "exec " +
          shell_quoted(bin_dir / "gapfinder.out") +
          " \"$@\" 2> >(grep -Ev '^gapfinder\\.out: (note: only |warning: no interface vector)' "
          ">&2)\n");
  // The real program, so that expect_same_as_hand_made still holds for runs with the doubles.
  fs::create_symlink(bin_dir / "bandprofile.out", dir / "bandprofile.out");
}

class ProcessSnapshotsWith : public ProcessSnapshots {
 protected:
  void SetUp() override {
    ProcessSnapshots::SetUp();
    make_doubles(dir_ / "doubles");
  }
  // The script with the doubles as --bin, run in dir_ with CALLS set.
  int process_with(const std::string& options, const fs::path& out,
                   const std::string& environment = "") {
    // The cd lets a test give names relative to dir_, such as edges.txt. `environment` stands
    // before the command as shell assignments, so PROFILE_FAILS=1 holds for that one run.
    std::string command = "cd " + shell_quoted(dir_.path()) +
                          " && CALLS=" + shell_quoted(dir_.path()) + " " + environment + " " +
                          shell_quoted(script) + " " + options + " --bin " +
                          shell_quoted(dir_ / "doubles") + " -o " + shell_quoted(out) + " " +
                          z_spacing + " " + max_distance + " " + half_width + " " + distance_scale;
    for (const auto& dir : snapshots_) command += " " + shell_quoted(dir);
    return shell_status(command + " >" + shell_quoted(out.string() + ".stdout") + " 2>" +
                        shell_quoted(out.string() + ".stderr"));
  }
};

TEST_F(ProcessSnapshotsWith, ToRunsVofDistanceInEverySnapshotInPlaceOfGapfinder) {
  int run = 0;
  for (const std::string mode : {"cells", "surface"}) {
    for (const std::string& runner : runners()) {
      const fs::path out = dir_ / ("to-" + std::to_string(run++));
      ASSERT_EQ(process_with(runner + " --to " + mode, out), 0) << stderr_of(out);
      for (const auto& dir : snapshots_) {
        // The whole list is compared, so passing z_spacing as well would fail. The double rewrites
        // its notes at each run, so the mode seen is that of the run just made.
        EXPECT_EQ(nul_separated_words(dir / "vof-distance.args"),
                  (std::vector<std::string>{"--to", mode, max_distance}))
            << dir;
        EXPECT_EQ(read_present(dir / "vof-distance.log"), "Number of All Vectors: 3\n");
        EXPECT_FALSE(fs::exists(dir / "gapfinder.log")) << "gapfinder.out ran in " << dir;
      }
      // bandprofile.out then runs on the outputs vof-distance wrote.
      expect_same_as_hand_made(out);
    }
  }
  const fs::path bad = dir_ / "bad-mode";
  // A wrong mode is refused with status 2 and leaves no output directory; its message is in the
  // file beside it.
  EXPECT_EQ(process_with("--to sideways", bad), 2);
  EXPECT_NE(stderr_of(bad).find("--to takes cells or surface"), std::string::npos);
  EXPECT_FALSE(fs::exists(bad));
}

TEST_F(ProcessSnapshotsWith, ProfileRunsVofProfileOnTheOutputFilesIntoProfileTsv) {
  write_file(dir_ / "edges.txt", "-0.1\n0\n0.1\n");
  struct Case {
    std::string edges;
    std::vector<std::string> options;
  };
  // Two ranges, one with exponents in both cases of the letter, and a file name. The name is given
  // relative to dir_ but must reach vof-profile as a full path.
  const Case cases[] = {{"-0.1:0.1:4", {"--edges", "-0.1:0.1:4"}},
                        {"1e-3:2E+1:10", {"--edges", "1e-3:2E+1:10"}},
                        {"edges.txt", {"--edges-file", (dir_ / "edges.txt").string()}}};
  int run = 0;
  for (const Case& c : cases) {
    const fs::path out = dir_ / ("profile-" + std::to_string(run++));
    ASSERT_EQ(process_with("--no-parallel --profile " + c.edges, out), 0) << stderr_of(out);
    const std::vector<std::string> called = nul_separated_words(dir_ / "vof-profile.args");
    // Two words for the edges, two for -o and its file, then three snapshots: seven in all. It is
    // fatal because the lines below index up to called[6].
    ASSERT_EQ(called.size(), c.options.size() + 2 + snapshots_.size()) << c.edges;
    EXPECT_EQ(std::vector<std::string>(called.begin(), called.begin() + 2), c.options);
    EXPECT_EQ(called[2], "-o");
    // A temporary of the run's own, inside OUTDIR, never profile.tsv itself.
    EXPECT_EQ(called[3].rfind(out.string() + "/.", 0), 0u) << called[3];
    std::string expected;
    for (std::size_t k = 0; k < snapshots_.size(); ++k) {
      const std::string file = (snapshots_[k] / "output").string();
      EXPECT_EQ(called[4 + k], file) << "the output files as given, in order";
      const std::string rows = read_present(snapshots_[k] / "output");
      // Counting newlines is what the double's wc -l does, so the expected text has the same form
      // as its lines.
      expected += file + " " + std::to_string(std::count(rows.begin(), rows.end(), '\n')) + "\n";
    }
    EXPECT_EQ(read_present(out / "profile.tsv"), expected);
    EXPECT_FALSE(fs::exists(out / "ensemble")) << "the outputs are given as files, not joined";
    EXPECT_FALSE(fs::exists(out / "stats-output"));
  }

  // A failed vof-profile keeps the old profile.tsv and leaves no temporary.
  const fs::path out = dir_ / "profile-0";
  const std::string before = read_present(out / "profile.tsv");
  // Run into the directory of the first case, which already holds a good profile.tsv to be kept.
  EXPECT_EQ(process_with("--no-parallel --profile 0:1:5", out, "PROFILE_FAILS=1"), 1);
  EXPECT_EQ(read_present(out / "profile.tsv"), before);
  // The whole content of the directory: the lock file stays, and any leftover temporary would show
  // up as a further name.
  EXPECT_EQ(vof::test_support::names_in(out),
            (std::vector<std::string>{".process-snapshots.lock", "profile.tsv"}));
  // A file of edges that is not there is refused before any snapshot runs.
  const fs::path missing = dir_ / "profile-missing";
  EXPECT_EQ(process_with("--profile no-such-edges", missing), 1);
  EXPECT_NE(stderr_of(missing).find("no readable file of bin edges 'no-such-edges'"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ProcessSnapshotsWith, SummaryListsEverySnapshotThatFoundNoInterface) {
  // The first and third snapshots' programs say they found no interface,
  // or few vectors; the second's lines only look like it.
  write_file(snapshots_[0] / "say-on-stderr",
             "gapfinder.out: warning: no interface vector was selected (x cut-off -nan)\n");
  // Three near misses: a leading space, "notes" without the colon, and a longer program name.
  // Matching has to start at the beginning of the line and take the name and its punctuation
  // exactly.
  write_file(snapshots_[1] / "say-on-stderr",
             " gapfinder.out: warning: no interface vector\ngapfinder.out: notes only\n"
             "vof-distancex: warning: no interface vector\n");
  // The telling line comes second here, so looking at the first line alone is not enough.
  write_file(snapshots_[2] / "say-on-stderr",
             "some other line\ngapfinder.out: note: only 3 interface vectors of 900 rows\n");
  int run = 0;
  for (const std::string& runner : runners()) {
    const fs::path out = dir_ / ("interface-" + std::to_string(run++));
    EXPECT_EQ(process_with(runner, out), 0) << "the status is that of a run without the lines";
    EXPECT_TRUE(fs::exists(out / "stats-output"));
    const std::string said = stderr_of(out);
    for (const int k : {0, 2}) {
      EXPECT_NE(said.find("no interface or few interface vectors: " + snapshots_[k].string() +
                          " (see " + (snapshots_[k] / "gapfinder.log").string() + ")"),
                std::string::npos)
          << runner << "\n"
          << said;
    }
    EXPECT_EQ(said.find("few interface vectors: " + snapshots_[1].string()), std::string::npos)
        << said;
    // The program's own line is repeated in the summary, indented by two spaces.
    EXPECT_NE(said.find("  gapfinder.out: note: only 3 interface vectors of 900 rows\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("2 of 3 snapshots found no interface or few interface vectors"),
              std::string::npos)
        << said;
  }
  // The same from vof-distance's warning; and a failed snapshot still fails
  // the run, with its warning listed too.
  write_file(snapshots_[1] / "say-on-stderr", "vof-distance: warning: no interface vector\n");
  const fs::path out = dir_ / "interface-to";
  EXPECT_EQ(process_with("--no-parallel --to cells", out), 0);
  EXPECT_NE(stderr_of(out).find("few interface vectors: " + snapshots_[1].string()),
            std::string::npos)
      << stderr_of(out);
  // Snapshots 0 and 2 still hold their gapfinder.out lines, which the vof-distance double prints
  // as well. With the new warning that makes three, whichever program ran.
  EXPECT_NE(stderr_of(out).find("3 of 3 snapshots found no interface"), std::string::npos);
  // This run goes without --to because the vof-distance double never reads `input`; only the real
  // gapfinder.out can fail on a directory.
  fs::remove(snapshots_[1] / "input");
  fs::create_directory(snapshots_[1] / "input");
  const fs::path failed = dir_ / "interface-failed";
  EXPECT_EQ(process_with("--no-parallel", failed), 1);
  EXPECT_NE(stderr_of(failed).find("FAILED (exit status 1): " + snapshots_[1].string()),
            std::string::npos);
  // The failure of snapshot 1 must not hide the warning of snapshot 0.
  EXPECT_NE(stderr_of(failed).find("few interface vectors: " + snapshots_[0].string()),
            std::string::npos);
}

}  // namespace
