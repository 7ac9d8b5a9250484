// vof-profile end to end: against vof-profile-plain on awkward ensembles at
// several thread counts; the same bytes from one file, from the same text
// split over several files, from a FIFO and from standard input; where text
// ends the reading; the refusals, bad arguments and the output's
// temporary; and the --fixed bins against bandprofile.out's stats-output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/awkward_ensemble.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

namespace fs = std::filesystem;
using test_support::EnsembleWriter;
using test_support::RunResult;
using test_support::ScratchDir;

// The plain program's messages under the fast one's name.
std::string as_fast(std::string text) {
  const std::string plain = "vof-profile-plain:";
  // The trailing colon limits the match to a message prefix. The replacement does not contain the
  // searched text, so resuming the search at the same position cannot match it again and the loop
  // ends.
  for (std::size_t at = text.find(plain); at != std::string::npos; at = text.find(plain, at)) {
    text.replace(at, plain.size(), "vof-profile:");
  }
  return text;
}

// The order of the arguments matters: the plain run's messages are the ones renamed, so swapping
// the two runs would break the stderr comparison. The checks are non-fatal, so one call can report
// a differing status, table and message together.
void expect_same_run(const RunResult& fast, const RunResult& plain, const std::string& where) {
  EXPECT_EQ(fast.status, plain.status) << where << "\n" << fast.err << plain.err;
  EXPECT_EQ(fast.out, plain.out) << where;
  EXPECT_EQ(fast.err, as_fast(plain.err)) << where;
}

// Each list is passed as the whole argument list, and its second entry labels failures, so a
// choice needs at least two entries. In LO:HI:N the last number counts bins: -0.06:0.06:3 has
// edges -0.06, -0.02, 0.02 and 0.06, so its middle bin straddles zero.
const std::vector<std::vector<std::string>> bin_choices = {
    {"--fixed", "0.05", "1"}, {"--edges", "-1:1.2:17"}, {"--edges", "-0.06:0.06:3"}};

TEST(VofProfileProgram, GivesThePlainProgramsBytesAtEveryThreadCount) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    EnsembleWriter writer(seed, 0.05, 1.0);
    // Set before rows() is called below, so that the setting is in force when the text is made.
    if (seed == 3) writer.crowd_zero_bin(true);
    ScratchDir scratch("vof-profile-program");
    scratch.write("ensemble", writer.rows(seed * 700) + writer.ending());
    // The fixed bins hold bandprofile.out's rows, bin for bin.
    const RunResult stats = scratch.run("bandprofile.out", {"0.05", "1"});
    const RunResult fixed = scratch.run("vof-profile", {"--fixed", "0.05", "1"});
    // The bins are compared when bandprofile.out succeeds. When it refuses the ensemble, the fast
    // program has to end with the same status instead.
    if (stats.status == 0) {
      std::istringstream expected(scratch.read("stats-output"));
      std::istringstream table(fixed.out);
      std::string line, counted;
      // Drops the header, so that the table's next line is its first bin, in step with the first
      // line of stats-output.
      std::getline(table, line);
      while (std::getline(expected, line)) {
        std::istringstream fields(line);
        std::string centre, count;
        fields >> centre >> count;
        std::getline(table, line);
        std::istringstream columns(line);
        // Each pass overwrites the same string, so after four tab-separated fields (lo, hi,
        // centre, rows) it holds the row count.
        for (int c = 0; c < 4; ++c) std::getline(columns, counted, '\t');
        EXPECT_EQ(counted, count) << "seed " << seed << ", bin at " << centre;
      }
    } else {
      EXPECT_EQ(fixed.status, stats.status) << fixed.err;
    }
    for (const auto& bins : bin_choices) {
      // One plain run per bin choice is the reference for all three thread counts.
      const RunResult plain = scratch.run("vof-profile-plain", bins);
      for (int threads : {1, 2, 8}) {
        expect_same_run(scratch.run("vof-profile", bins, {.threads = threads}), plain,
                        "seed " + std::to_string(seed) + ", " + bins[1] + ", " +
                            std::to_string(threads) + " threads");
      }
    }
  }
}

// One text, and the same text cut into files at random places, each cut
// standing for a line break: the bytes are the same, and so for a FIFO and
// standard input. A file without a final line break does not run into the
// next.
TEST(VofProfileProgram, FilesFifosAndStandardInputReadAsOneJoinedText) {
  std::mt19937_64 random(22);
  EnsembleWriter writer(9, 0.05, 1.0);
  const std::string text = writer.rows(3000);
  for (int trial = 0; trial < 4; ++trial) {
    ScratchDir scratch("vof-profile-joined");
    std::vector<std::string> names;
    std::string joined;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
      // The first three cuts each advance by less than a third of the text, before the move to the
      // next blank, and the last part takes whatever remains. For 900 characters a first cut is
      // drawn from 0 to 899 / 3 rounded down, that is 0 to 299.
      std::size_t cut =
          part == 3 ? text.size() : std::min(text.size(), at + random() % (text.size() / 3));
      // Cut where a line break or a blank is, so that no token is split.
      while (cut < text.size() && text[cut] != '\n' && text[cut] != ' ' && text[cut] != '\t') ++cut;
      const std::string piece = text.substr(at, cut - at);
      const std::string name = "part" + std::to_string(part);
      scratch.write(name, piece);
      names.push_back(name);
      // The part files get no line break at their end, while the joined text does. The outputs can
      // agree only if the program itself separates one input from the next. A cut at a blank
      // inside a row also makes that row span two files.
      joined += piece + "\n";
      // Steps over the separator when there is one. At the end of the text it adds 0, because a
      // start beyond text.size() would make the next substr throw.
      at = cut + (cut < text.size());  // the blank or line break becomes the join
    }
    scratch.write("joined", joined);
    std::vector<std::string> arguments = {"--edges", "-1:1.2:17"};
    const RunResult one = scratch.run("vof-profile", {"--edges", "-1:1.2:17", "joined"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The bins come first and the parts follow in the order they were cut, which is the order that
    // rebuilds the text.
    arguments.insert(arguments.end(), names.begin(), names.end());
    for (int threads : {1, 8}) {
      const RunResult parts = scratch.run("vof-profile", arguments, {.threads = threads});
      EXPECT_EQ(parts.out, one.out) << "trial " << trial << ", " << threads << " threads";
      EXPECT_EQ(parts.status, 0);
    }
    const std::string bin = test_support::bin_path("vof-profile");
    const std::string dir = test_support::shell_quoted(scratch.path().string());
    // The argument "-" stands for standard input.
    const RunResult from_stdin =
        test_support::run_shell("cd " + dir + " && " + bin + " --edges -1:1.2:17 - < joined");
    EXPECT_EQ(from_stdin.out, one.out);
    // Mixes standard input with named files. cat puts nothing between part0 and part1, so the last
    // number of one can fuse with the first of the next. The bytes may then differ from the joined
    // run, and the check on this run is of its status.
    const RunResult from_pipe = test_support::run_shell("cd " + dir + " && cat part0 part1 | " +
                                                        bin + " --edges -1:1.2:17 - part2 part3");
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    // Opening a FIFO blocks until its other end is opened, so the writer goes to the background
    // before the reader starts. The timeouts keep either side from hanging the test if the other
    // never opens. The reader's status is saved before wait, which would replace it.
    const RunResult from_fifo = test_support::run_shell(
        "cd " + dir + " && { timeout 20 cat joined > fifo & } && timeout 20 " + bin +
        " --edges -1:1.2:17 fifo; status=$?; wait; exit $status");
    EXPECT_EQ(from_fifo.out, one.out) << from_fifo.err;
    EXPECT_EQ(from_fifo.status, 0);
    EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
  }
}

TEST(VofProfileProgram, TextEndingTheReadingIsReportedWithItsFileAndLine) {
  ScratchDir scratch("vof-profile-text");
  scratch.write("a", "1 2 3 1 0.1\n1 2 3 1 0.1\n1 2 3");  // a row running on into b
  scratch.write("b", "1 0.1\n4 5 6 1 0.2\nheader u v w\n7 8 9 1 0.3\n");
  scratch.write("c", "1 1 1 1 0.1\n");
  for (const char* program : {"vof-profile", "vof-profile-plain"}) {
    const RunResult r = scratch.run(program, {"--edges", "0:1:2", "a", "b", "c"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string name = program;
    EXPECT_EQ(r.err, name + ": b: reading stopped at row 5 (line 3): \"header\" is not a number\n" +
                         name + ": the reading ended there: 1 input after it was not read\n")
        << program;
    // Four rows: three at 0.1 and 0.2 in bin 0, none from c.
    std::istringstream lines(r.out);
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    // The nested finds locate the third tab, and the extra 2 keeps that tab and one character of
    // the rows column. Of the two bins over 0 to 1, the first runs from 0 to 0.5 with its centre
    // at 0.25.
    EXPECT_EQ(first.substr(0, first.find('\t', first.find('\t', first.find('\t') + 1) + 1) + 2),
              "0\t0.5\t0.25\t4");
  }
}

TEST(VofProfileProgram, RefusalsAndBadArgumentsTouchNothing) {
  // The message is a fragment expected in stderr. It also picks out the cases below that must not
  // get the common output option, so rewording one means changing that condition too.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // Status 2 goes with bad arguments and unusable edges, status 1 with files that cannot be opened
  // or hold no rows, and with an output that is also an input.
  const std::vector<Case> cases = {
      {{}, 2, "no bins"},
      {{"--edges", "0:1:2", "--fixed", "1", "2"}, 2, "only one of"},
      {{"--edges", "1:0:3"}, 2, "LO must be below HI"},
      {{"--edges", "0:1:0"}, 2, "N must be a whole number"},
      {{"--edges-file", "descending"}, 2, "strictly ascending"},
      {{"--edges-file", "one-edge"}, 2, "at least 2 edges"},
      {{"--edges-file", "missing"}, 1, "cannot open"},
      {{"--fixed", "0.05", "x"}, 2, "SCALE is not a number"},
      {{"--fixed", "0.05"}, 2, "SCALE is not a number: \"-o\""},
      {{"--edges", "0:1:2", "-o"}, 2, "-o needs a value"},
      {{"--edges", "0:1:2", "--format", "xml"}, 2, "tsv or csv"},
      {{"--edges", "0:1:2", "--bins"}, 2, "unknown option"},
      {{"--edges", "0:1:2", "missing"}, 1, "cannot open 'missing'"},
      {{"--edges", "0:1:2", "header"}, 1, "header: no rows: \"u\" on line 1 is not a number"},
      {{"--edges", "0:1:2", "ensemble", "-o", "ensemble"}, 1, "same file"},
  };
  for (const Case& c : cases) {
    ScratchDir scratch("vof-profile-refusals");
    scratch.write("ensemble", "1 2 3 1 0.5\n");
    scratch.write("descending", "0\n1\n0.5\n");
    scratch.write("one-edge", "0\n");
    scratch.write("header", "u v w weight distance\n1 2 3 1 0.5\n");
    scratch.write("out.tsv", "old\n");
    // Taken after the fixtures are written, so a temporary left behind by a refused run shows up
    // as an extra name.
    const auto before = scratch.names();
    std::vector<std::string> arguments = c.arguments;
    // For the case that gives --fixed a single number, the appended "-o" lands where SCALE is
    // expected, which is why its message quotes "-o".
    arguments.insert(arguments.end(), {"-o", "out.tsv"});
    // These two cases carry their own -o. One needs it to stay the last argument, so that it has
    // no value, and the other needs ensemble to remain the output.
    if (c.message == "same file" || c.message == "-o needs a value") {
      arguments.resize(arguments.size() - 2);
    }
    const RunResult r = scratch.run("vof-profile", arguments);
    const std::string where = c.message;
    EXPECT_EQ(r.status, c.status) << where << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << where;
    EXPECT_EQ(scratch.read("out.tsv"), "old\n") << where;
    EXPECT_EQ(scratch.names(), before) << where;
    // Matters most for the case where the output is the input: opening it for writing before the
    // refusal would destroy the rows.
    EXPECT_EQ(scratch.read("ensemble"), "1 2 3 1 0.5\n") << where;
  }
}

TEST(VofProfileProgram, TheTableGoesToItsFileWholeAndRowsOutsideAreCounted) {
  ScratchDir scratch("vof-profile-output");
  // By distance, the rows fall below the range, in bin 0, in bin 1, above the range, and nowhere
  // for NaN. The third row has a NaN u but a usable distance, so it is counted in bin 1 and turns
  // that bin's mean_u into NaN.
  scratch.write("ensemble", "1 2 3 1 -0.5\n2 2 3 1 0.25\nnan 2 3 1 0.75\n4 4 4 1 2\n5 5 5 1 nan\n");
  for (const char* format : {"tsv", "csv"}) {
    const RunResult r =
        scratch.run("vof-profile", {"--edges", "0:1:2", "--format", format, "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "vof-profile: 3 rows of 5 outside every bin, not counted in any: 1 below 0, 1 above "
              "1, 1 with a NaN distance\n"
              "vof-profile: 1 row in bins hold a NaN or infinite u, v, w or weight: the "
              "statistics of their bin (the first: bin 1) are NaN\n");
    const std::string sep = std::string(format) == "csv" ? "," : "\t";
    const std::string table = scratch.read("out");
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "lo" + sep + "hi" + sep + "centre" + sep + "rows" + sep + "weight" + sep + "mean_u" +
                  sep + "mean_v" + sep + "mean_w" + sep + "rms_u" + sep + "rms_v" + sep + "rms_w" +
                  sep + "cov_uv" + sep + "cov_uw" + sep + "cov_vw" + sep + "tke" + sep + "sem_u" +
                  sep + "sem_v" + sep + "sem_w" + sep + "n_eff");
    // The leading line break ties the match to the start of a row. Bin 0 holds the single row 2 2
    // 3 of weight 1, so its means are those values and its RMS deviations are 0.
    EXPECT_NE(table.find("\n0" + sep + "0.5" + sep + "0.25" + sep + "1" + sep + "1" + sep + "2" +
                         sep + "2" + sep + "3" + sep + "0" + sep + "0" + sep + "0"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("\n0.5" + sep + "1" + sep + "0.75" + sep + "1" + sep + "1" + sep + "nan"),
              std::string::npos)
        << table;
  }
  // Both formats wrote to the same name, so one output remains beside the input, with no
  // temporary.
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"ensemble", "out"}));
}

TEST(VofProfileProgram, AnswersHelpAndVersionTouchingNothing) {
  ScratchDir scratch("vof-profile-help");
  for (const char* option : {"--help", "-h", "--version"}) {
    const RunResult r = scratch.run("vof-profile", {option});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(r.err, "") << option;
    EXPECT_NE(r.out.find(std::string(option) == "--version" ? "vof-profile (vof-tools) 1.0"
                                                            : "usage: vof-profile (--edges"),
              std::string::npos)
        << r.out;
  }
  EXPECT_TRUE(scratch.names().empty());
}

// On the demo's snapshot: the rows of each bin are bandprofile.out's, and
// the means and RMS deviations print as its digits.
TEST(VofProfileProgram, FixedBinsGiveBandprofilesRowsAndDigits) {
  ScratchDir scratch("vof-profile-fixed");
  ASSERT_EQ(scratch.run("vof-generate", {"field", "--rows", "1000000"}).status, 0);
  ASSERT_EQ(scratch.run("gapfinder.out", {"0.01", "0.1", "0"}).status, 0);
  // gapfinder.out's output becomes the ensemble that both profile programs are then run on.
  fs::copy_file(scratch / "output", scratch / "ensemble");
  ASSERT_EQ(scratch.run("bandprofile.out", {"0.005", "0.1"}).status, 0);
  const RunResult r = scratch.run("vof-profile", {"--fixed", "0.005", "0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream stats(scratch.read("stats-output"));
  std::istringstream table(r.out);
  std::string line;
  std::getline(table, line);  // the header
  int bins = 0;
  for (std::string expected; std::getline(stats, expected); ++bins) {
    // Fatal, so that a table shorter than stats-output stops here and an old line is not compared
    // again.
    ASSERT_TRUE(std::getline(table, line));
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    // Guards the fixed indices used below, which reach up to 10.
    ASSERT_EQ(fields.size(), 19u);
    // centre, rows, then the means and RMS deviations as "%g" prints them.
    char text[512];
    // The fields are parsed and printed again because the comparison is of %g's six significant
    // digits. The row count is passed through as text, and field 4, the weight, is skipped.
    std::snprintf(text, sizeof text, "%0.3f %s %g %g %g %g %g %g",
                  std::strtod(fields[2].c_str(), nullptr), fields[3].c_str(),
                  std::strtod(fields[5].c_str(), nullptr), std::strtod(fields[6].c_str(), nullptr),
                  std::strtod(fields[7].c_str(), nullptr), std::strtod(fields[8].c_str(), nullptr),
                  std::strtod(fields[9].c_str(), nullptr),
                  std::strtod(fields[10].c_str(), nullptr));
    EXPECT_EQ(text, expected) << "bin " << bins;
  }
  // Without this count an empty stats-output would pass with no bin compared.
  EXPECT_EQ(bins, 13);
}

}  // namespace
}  // namespace vof
