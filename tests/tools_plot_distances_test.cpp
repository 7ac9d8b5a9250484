// tools/plot-distances handed arguments that hold gnuplot (and shell, and
// awk) text: quotes, semicolons and `system` calls in the distance file's
// name, in the PNG's name and in INTERVALS. None of it may run: the
// picture is drawn under exactly the names given, or the run is refused,
// and no file but the expected ones appears.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using vof::test_support::read_file;
using vof::test_support::run_command;
using vof::test_support::ScratchDir;

const std::string script = (fs::path(VOF_SOURCE_DIR) / "tools" / "plot-distances").string();

// Both sides, a run of zeros, and rows that are not finite distances.
const std::string distance_rows =
    "1 0 0 1e-06 -0.1\n1 0 0 1e-06 -0.05\n0.5 0 0 1e-06 0\n0.5 0 0 1e-06 0\n"
    "0.2 0 0 1e-06 0.025\n0.2 0 0 1e-06 0.1\n1 1 1 1 inf\n1 1 1 1 nan\n";

// Names that would run a command if pasted into a gnuplot script (or read
// by awk or a shell): each leaves a file named `ran-*` behind if it does.
const std::vector<std::string> hostile_names = {
    "a'; system 'touch ran-1'; '",
    "b\"; system \"touch ran-2\"; \"",
    "c`touch ran-3`",
    "d$(touch ran-4)_^{x}@",
    "e=1",  // an awk operand of this form is an assignment
    "-",
    "f\n; system 'touch ran-5'\n",
    "g\\'; system('touch ran-6') #",
};

bool have_gnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

bool is_png(const fs::path& path) {
  return fs::is_regular_file(path) && read_file(path).substr(0, 4) == "\x89PNG";
}

// No command from an argument ran: no file named ran-* anywhere here.
void expect_nothing_ran(const ScratchDir& dir, const std::string& what) {
  for (const std::string& name : dir.names()) {
    EXPECT_NE(name.rfind("ran-", 0), 0u) << what << ": " << name;
  }
}

class PlotDistances : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_gnuplot()) GTEST_SKIP() << "no gnuplot";
  }
  vof::test_support::RunResult plot(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_command(dir_.path(), argv);
  }
  ScratchDir dir_{"vof-plot-distances"};
};

TEST_F(PlotDistances, HostileFileNamesAreOnlyNames) {
  int k = 0;
  for (const std::string& name : hostile_names) {
    const std::string what = "case " + std::to_string(k++);
    dir_.write(name, distance_rows);
    const std::string png = name + ".png";
    const auto run = plot({name, png, "10"});
    EXPECT_EQ(run.status, 0) << what << ": " << run.err;
    EXPECT_TRUE(is_png(dir_ / png)) << what;
    fs::remove(dir_ / png);
    // The same name for the picture only, from a plain input.
    dir_.write("plain", distance_rows);
    const auto as_png = plot({"plain", name});
    EXPECT_EQ(as_png.status, 0) << what << ": " << as_png.err;
    EXPECT_TRUE(is_png(dir_ / name)) << what;
    fs::remove(dir_ / name);
    expect_nothing_ran(dir_, what);
  }
  // Only the inputs are left: no temporary beside the pictures.
  for (const std::string& name : dir_.names()) {
    EXPECT_TRUE(name == "plain" ||
                std::find(hostile_names.begin(), hostile_names.end(), name) != hostile_names.end())
        << name;
  }
}

TEST_F(PlotDistances, IntervalsThatAreNotAWholeNumberAreRefusedWithStatusTwo) {
  dir_.write("output", distance_rows);
  dir_.write("old.png", "an older picture");
  for (const std::string intervals :
       {"1; system 'touch ran-1'", "10'; system 'touch ran-2'; '", "10\"", "1e3", "0x10", "0", "-5",
        "+5", "", " 10", "10 ", "nan", "inf", "2.5", "1000001", "99999999999999999999",
        "$(touch ran-3)", "10\n; system 'touch ran-4'"}) {
    const auto run = plot({"output", "old.png", intervals});
    EXPECT_EQ(run.status, 2) << "'" << intervals << "': " << run.err;
    EXPECT_NE(run.err.find("INTERVALS must be a whole number"), std::string::npos) << run.err;
    EXPECT_TRUE(read_file(dir_ / "old.png") == "an older picture") << intervals;
  }
  expect_nothing_ran(dir_, "INTERVALS");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"old.png", "output"}));
  // Leading zeros are a whole number in base 10, not octal.
  EXPECT_EQ(plot({"output", "ten.png", "010"}).status, 0);
  EXPECT_TRUE(is_png(dir_ / "ten.png"));
}

TEST_F(PlotDistances, AFailedRunKeepsTheOldPicture) {
  dir_.write("old.png", "an older picture");
  dir_.write("not-distances", "x y z u v w weight phase area\n");
  dir_.write("only-infinite", "1 1 1 1 inf\n1 1 1 1 -inf\n");
  for (const std::string input : {"not-distances", "only-infinite", "missing"}) {
    const auto run = plot({input, "old.png"});
    EXPECT_EQ(run.status, 1) << input << ": " << run.err;
    EXPECT_TRUE(read_file(dir_ / "old.png") == "an older picture") << input;
  }
  // A directory that does not exist for the picture: refused, nothing made.
  dir_.write("output", distance_rows);
  EXPECT_EQ(plot({"output", "no-such-dir/x.png"}).status, 1);
  EXPECT_EQ(dir_.names(),
            (std::vector<std::string>{"not-distances", "old.png", "only-infinite", "output"}));
}

}  // namespace
