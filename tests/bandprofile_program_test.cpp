// End-to-end runs of bandprofile.out in fresh directories: the argument
// check, the reading rule, the placing examples, and the failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof::bandprofile::testing {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::RunResult;
using test_support::ScratchDir;
using test_support::write_file;

// Each test writes an ensemble into a scratch directory, runs a built program there, and compares
// exit status, stdout, stderr and stats-output with expected text. The helpers build that text or
// take stats-output apart into its 13 lines, one per bin. Input files, and any old stats-output,
// have to be in place before the run. Argument, bad-text and failure tests run both programs and
// expect the same behaviour; the others run the fast one.
const std::string program = "bandprofile.out";
const std::string plain_program = "bandprofile-plain";

// The text names bandprofile.out whichever of the two programs prints it.
const std::string argument_message =
    "\nSome of the arguments to `bandprofile.out' missing\n!!!Terminating!!!\n";

std::string summary(long long vectors) {
  return "\nStatistics from " + std::to_string(vectors) + " vectors computed\n\n";
}

// A final newline adds no empty line, and a last line without one is still kept: "a\n\nb" gives
// "a", "" and "b", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The count field (the second) of each of the 13 lines.
std::vector<long long> counts_of(const std::string& stats) {
  std::vector<long long> counts;
  for (const std::string& line : lines_of(stats)) {
    // stoll stops at the space after the count, so "-0.110 2 1 2 3 0 0 0" gives 2.
    counts.push_back(std::stoll(line.substr(line.find(' ') + 1)));
  }
  return counts;
}

std::string rows_text(const std::vector<std::vector<double>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      char value[40];
      // 17 significant digits bring a finite double back exactly, so a distance placed on a bin's
      // edge is still on it when the program reads it.
      std::snprintf(value, sizeof value, "%.17g", row[i]);
      text += value;
      text += i + 1 == row.size() ? "\n" : " ";
    }
  }
  return text;
}

// The line of an empty bin, from printf of the same arithmetic.
std::string empty_bin_line(double centre) {
  // volatile makes the division happen at run time. A NaN folded by the compiler may carry the
  // other sign, and printf shows the sign as "nan" or "-nan".
  volatile double zero = 0.0;
  const double mean = zero / zero;
  const double rms = std::pow(zero / zero, 0.5);
  char line[200];
  std::snprintf(line, sizeof line, "%0.3f %d %g %g %g %g %g %g", centre, 0, mean, mean, mean, rms,
                rms, rms);
  return line;
}

TEST(BandprofileProgram, AWrongArgumentCountPrintsTheMessageAndTouchesNoFile) {
  // None, one and three arguments; two is the right number. The ensemble is valid, so the
  // arguments are what stops the run.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"0.05"}, {"0.05", "1", "2"}}) {
    for (const std::string& binary : {program, plain_program}) {
      ScratchDir scratch;
      write_file(scratch.file("ensemble"), "1 2 3 4 0\n");
      const RunResult result = scratch.run(binary, arguments);
      EXPECT_EQ(result.status, 2) << binary << " " << arguments.size();
      EXPECT_EQ(result.out, argument_message);
      EXPECT_EQ(result.err, "usage: bandprofile.out HALF_WIDTH DISTANCE_SCALE\n");
      EXPECT_FALSE(fs::exists(scratch.file("stats-output")));
    }
  }
}

TEST(BandprofileProgram, AnEmptyEnsembleStillWritesThirteenEmptyBins) {
  // A file of white space alone must behave like a file of no bytes.
  for (const std::string& content : {std::string(), std::string(" \n\t\n  \r\n")}) {
    ScratchDir scratch;
    write_file(scratch.file("ensemble"), content);
    // A longer leftover shows that the file is replaced, not appended to or partly overwritten.
    write_file(scratch.file("stats-output"), "old contents that must go\n");
    const RunResult result = scratch.run(program, {"0.05", "0.2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, summary(0));
    EXPECT_EQ(result.err, "bandprofile.out: ensemble holds no rows (a row is 5 numbers)\n");
    const std::vector<std::string> lines = lines_of(read_file(scratch.file("stats-output")));
    ASSERT_EQ(lines.size(), 13u);
    const double fractions[] = {-0.74, -0.45, -0.25, -0.11, -0.04, 0.0, 0.04,
                                0.11,  0.22,  0.35,  0.5,   0.7,   0.95};
    for (int b = 0; b < 13; ++b) {
      // The centres are fractions of the distance scale: bin 0 is at -0.74 * 0.2 = -0.148.
      EXPECT_EQ(lines[b], empty_bin_line(b == 5 ? 0.0 : fractions[b] * 0.2)) << "bin " << b;
    }
  }
}

TEST(BandprofileProgram, PlacesThePlacingExamples) {
  ScratchDir scratch;
  std::vector<std::vector<double>> rows;
  // With half width 0.05 and scale 1, -0.8 is 0.06 from the centre -0.74 and 0.28 lies between the
  // ranges around 0.22 and 0.35, so both are dropped. -0.06 is in reach of bins 3 and 4 and goes
  // to the lower one, which gives bin 3 its two rows. 1.0 sits on the upper edge of bin 12 and is
  // counted.
  for (double d : {-0.8, -0.09, -0.06, 0.0, 0.06, 0.1, 0.28, 1.0}) rows.push_back({1, 2, 3, 1, d});
  write_file(scratch.file("ensemble"), rows_text(rows));
  const RunResult result = scratch.run(program, {"0.05", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, summary(6));
  const std::string stats = read_file(scratch.file("stats-output"));
  EXPECT_EQ(counts_of(stats), (std::vector<long long>{0, 0, 0, 2, 0, 1, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(lines_of(stats)[3], "-0.110 2 1 2 3 0 0 0");
  EXPECT_EQ(lines_of(stats)[12], "0.950 1 1 2 3 0 0 0");
}

// One run: the two program arguments, a row for each distance, and the expected count for each of
// the 13 bins.
struct CountCase {
  const char* what;
  std::vector<std::string> arguments;
  std::vector<double> distances;
  std::vector<long long> counts;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description in place of
// its raw bytes.
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.what; }

class BandprofileCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(BandprofileCounts, PutEachRowInItsBin) {
  const CountCase& c = GetParam();
  ScratchDir scratch;
  std::vector<std::vector<double>> rows;
  for (double d : c.distances) rows.push_back({0.5, -1, 2, 1.5, d});
  write_file(scratch.file("ensemble"), rows_text(rows));
  const RunResult result = scratch.run(program, c.arguments);
  EXPECT_EQ(result.status, 0) << c.what;
  // The summary counts binned rows, not rows read, so its number is the sum of the expected
  // counts.
  long long total = 0;
  for (long long n : c.counts) total += n;
  EXPECT_EQ(result.out, summary(total)) << c.what;
  EXPECT_EQ(counts_of(read_file(scratch.file("stats-output"))), c.counts) << c.what;
}

// In the first case -0.74, 0.04 and 0.5 sit exactly on centres and still go uncounted, because a
// zero width leaves just the zero bin working. With scale 0 the centres coincide, so negative
// distances within 0.05 go to the first bin and positive ones to bin 6, the first after the zero
// bin. In the last case 0.5 follows the NaNs and infinities and is counted, so those are read as
// numbers and do not end the reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandprofileCounts,
    ::testing::Values(CountCase{"zero half_width: only zero distances",
                                {"0", "1"},
                                {0.0, -0.0, -0.74, 0.04, 0.5, 0.0},
                                {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
                      CountCase{"negative half_width: only zero distances",
                                {"-0.05", "1"},
                                {-0.0, -0.11, 0.11, 0.95},
                                {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
                      CountCase{"a zero half_width",
                                {"0", "1"},
                                {0.0, 0.11},
                                {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
                      CountCase{"zero distance_scale: bins 0 and 6 take the rows within h",
                                {"0.05", "0"},
                                {-0.01, -0.05, 0.01, 0.05, 0.0, -0.06, 0.06},
                                {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0}},
                      CountCase{"NaN and infinite distances fall in no bin",
                                {"0.05", "1"},
                                {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, 0.5},
                                {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}}));

TEST(BandprofileProgram, ZeroDistanceScaleWritesNegativeZeroCentres) {
  ScratchDir scratch;
  write_file(scratch.file("ensemble"), "1 1 1 1 -0.01\n");
  ASSERT_EQ(scratch.run(program, {"0.05", "0"}).status, 0);
  const std::vector<std::string> lines = lines_of(read_file(scratch.file("stats-output")));
  ASSERT_EQ(lines.size(), 13u);
  for (int b = 0; b < 13; ++b) {
    // The text before the first space is the centre. A negative fraction times 0 is -0.0, which
    // printf writes with its sign, so bins 0 to 4 differ from the rest.
    EXPECT_EQ(lines[b].substr(0, lines[b].find(' ')), b < 5 ? "-0.000" : "0.000") << b;
  }
  EXPECT_EQ(lines[0], "-0.000 1 1 1 1 0 0 0");
}

TEST(BandprofileProgram, ZeroWeightsCountButDoNotWeigh) {
  ScratchDir scratch;
  // The first two rows share bin 7, where the zero-weight row raises the count to 2 but leaves the
  // means at 2, 4 and 6. The third is alone in the zero bin.
  write_file(scratch.file("ensemble"), "2 4 6 1 0.1\n100 -100 7 0 0.1\n9 9 9 0 0\n");
  const RunResult result = scratch.run(program, {"0.05", "1"});
  EXPECT_EQ(result.out, summary(3));
  const std::vector<std::string> lines = lines_of(read_file(scratch.file("stats-output")));
  EXPECT_EQ(lines[7], "0.110 2 2 4 6 0 0 0");
  // All weights zero: zero divided by zero, written as printf writes it.
  volatile double zero = 0.0;
  const double weight_sum = zero;
  const double mean = (9 * zero) / weight_sum;
  // mean is already NaN here, and the NaN carries through the deviation and pow into the rms. The
  // steps are repeated at run time so that the printed sign can be compared too.
  const double deviation = 0.0 + (9 - mean) * (9 - mean) * zero;
  const double rms = std::pow(deviation / weight_sum, 0.5);
  char expected[200];
  std::snprintf(expected, sizeof expected, "0.000 1 %g %g %g %g %g %g", mean, mean, mean, rms, rms,
                rms);
  EXPECT_EQ(lines[5], expected);
}

// Line breaks carry no meaning: the same values five to a line, all on one
// line, one to a line, or split over several files joined end to end, are
// the same ensemble.
TEST(BandprofileProgram, LayoutAndJoinedFilesGiveTheSameResult) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> value(-0.9, 1.1);
  std::vector<double> values(5 * 400);
  for (double& v : values) v = value(random);
  // %g rounds to six digits, but every layout prints the same rounded numbers, so the layouts
  // differ in white space alone. With 2000 values, 7 or 3 to a line leaves a short last line that
  // ends in a space.
  auto written = [&](std::size_t per_line) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
      char number[40];
      std::snprintf(number, sizeof number, "%g", values[i]);
      text += number;
      text += (i + 1) % per_line == 0 ? "\n" : " ";
    }
    return text;
  };
  // The summary comes back through out and stats-output as the result. The status check is an
  // EXPECT because ASSERT needs a function that returns void.
  auto statistics_of = [&](const std::string& ensemble, std::string& out) {
    ScratchDir scratch;
    write_file(scratch.file("ensemble"), ensemble);
    const RunResult result = scratch.run(program, {"0.04", "0.9"});
    EXPECT_EQ(result.status, 0);
    out = result.out;
    return read_file(scratch.file("stats-output"));
  };
  std::string reference_out;
  const std::string reference = statistics_of(written(5), reference_out);
  // Guards against all layouts agreeing merely because no row was binned.
  EXPECT_NE(reference_out, summary(0));
  const std::string five = written(5);
  // Three files of the distance-file layout joined end to end, cut at lines
  // that do not fall on row boundaries of the whole.
  const std::string joined = written(3);
  for (const std::string& layout : {written(values.size()), written(1), written(7), joined}) {
    std::string out;
    EXPECT_EQ(statistics_of(layout, out), reference);
    EXPECT_EQ(out, reference_out);
  }
  ScratchDir scratch;
  // The cut falls just after a newline, so no number is split and the two parts joined give the
  // text of five again.
  const std::size_t cut = five.find('\n', five.size() / 3) + 1;
  write_file(scratch.file("part1"), five.substr(0, cut));
  write_file(scratch.file("part2"), five.substr(cut));
  std::string out;
  EXPECT_EQ(statistics_of(read_file(scratch.file("part1")) + read_file(scratch.file("part2")), out),
            reference);
}

TEST(BandprofileProgram, APartialLastRowIsDropped) {
  ScratchDir scratch;
  // The means are (1*1 + 2*2) / (1 + 2) = 1.66667. The weighted squared deviations sum to 0.6667,
  // and the root of 0.6667 / 3 is 0.471405. The lone 3 is dropped without a note on stderr.
  write_file(scratch.file("ensemble"), "1 1 1 1 0\n2 2 2 2 0\n3");
  const RunResult result = scratch.run(program, {"0.05", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, summary(2));
  EXPECT_EQ(lines_of(read_file(scratch.file("stats-output")))[5],
            "0.000 2 1.66667 1.66667 1.66667 "
            "0.471405 0.471405 0.471405");
}

TEST(BandprofileProgram, TextInsideARowEndsTheReadingThereWithANote) {
  for (const std::string& binary : {program, plain_program}) {
    ScratchDir scratch;
    // The bad value is in the third column of the second row; a fifth value
    // follows, but the row is not counted.
    write_file(scratch.file("ensemble"), "1 1 1 1 0\n2 2 abc 2 0\n3 3 3 3 0\n");
    const RunResult result = scratch.run(binary, {"0.05", "1"});
    EXPECT_EQ(result.status, 0) << binary;
    // Just the first row counts: the good third row comes after the bad text and is not read
    // either.
    EXPECT_EQ(result.out, summary(1)) << binary;
    EXPECT_NE(result.err.find(binary + ": ensemble: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("line 2"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("abc"), std::string::npos) << result.err;
    EXPECT_EQ(lines_of(read_file(scratch.file("stats-output")))[5], "0.000 1 1 1 1 0 0 0");
  }
}

// prepare sets up the fault, message is the stderr text after the program's name, and
// old_output_kept tells whether the earlier stats-output must survive.
struct FaultCase {
  const char* what;
  void (*prepare)(const ScratchDir&);
  std::string message;
  bool old_output_kept;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class BandprofileFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BandprofileFaults, FailWithAMessageAndStatusOne) {
  const FaultCase& c = GetParam();
  for (const std::string& binary : {program, plain_program}) {
    ScratchDir scratch;
    // Written before prepare, which may need to replace it.
    write_file(scratch.file("stats-output"), "old\n");
    c.prepare(scratch);
    const RunResult result = scratch.run(binary, {"0.05", "1"});
    EXPECT_EQ(result.status, 1) << c.what << " " << binary;
    EXPECT_EQ(result.err, binary + ": " + c.message + "\n") << c.what << " " << binary;
    // No summary may appear when the run fails, even if the failure comes while stats-output is
    // being written.
    EXPECT_EQ(result.out, "") << c.what << " " << binary;
    if (c.old_output_kept) {
      // Holds as long as the ensemble is read before stats-output is opened for writing.
      EXPECT_EQ(read_file(scratch.file("stats-output")), "old\n") << c.what << " " << binary;
    }
  }
}

// Linux lets a directory be opened for reading and fails at the read, hence "cannot read" there
// and "cannot open" for the missing file.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandprofileFaults,
    ::testing::Values(FaultCase{"missing ensemble", [](const ScratchDir&) {},
                                "cannot open 'ensemble': No such file or directory", true},
                      FaultCase{
                          "directory in place of the ensemble",
                          [](const ScratchDir& s) { fs::create_directory(s.file("ensemble")); },
                          "cannot read 'ensemble': Is a directory", true},
                      FaultCase{"unreadable ensemble",
                                [](const ScratchDir& s) {
                                  // A link to itself cannot be opened by any user, whereas removed
                                  // read permission would not stop root.
                                  fs::create_symlink(s.file("ensemble"), s.file("ensemble"));
                                },
                                "cannot open 'ensemble': Too many levels of symbolic links", true},
                      FaultCase{"stats-output on a full device",
                                [](const ScratchDir& s) {
                                  write_file(s.file("ensemble"), "1 1 1 1 0\n");
                                  // create_symlink throws if the name is already taken.
                                  fs::remove(s.file("stats-output"));
                                  // /dev/full opens normally and fails at the write, so this
                                  // reaches the write error and not the create error.
                                  fs::create_symlink("/dev/full", s.file("stats-output"));
                                },
                                "cannot write 'stats-output': No space left on device", false},
                      FaultCase{"stats-output is a directory",
                                [](const ScratchDir& s) {
                                  // A valid ensemble lets the run get as far as creating its
                                  // output.
                                  write_file(s.file("ensemble"), "1 1 1 1 0\n");
                                  fs::remove(s.file("stats-output"));
                                  fs::create_directory(s.file("stats-output"));
                                },
                                "cannot create 'stats-output': Is a directory", false}));

}  // namespace
}  // namespace vof::bandprofile::testing
