// User mistakes on the command line and in the environment, end to end on
// the built programs: each must be refused before any file is opened,
// created or changed, with a message and status 2; --help and --version
// must answer on standard output and touch nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reliability_support.h"

namespace vof::reliability {
namespace {

// A directory holding the program's input and an old result for every
// output, whose snapshot a refused run must leave exactly as it was.
struct PreparedDir {
  explicit PreparedDir(const ProgramCase& p) {
    write_file(dir / p.input, p.sample);
    for (const std::string& out : p.outputs) write_file(dir / out, "old " + out + "\n");
    // Taken last, once the input and the old results exist, so that a later snapshot differs only
    // by what the program did.
    before = snapshot(dir.path());
  }
  ScratchDir dir;
  std::map<std::string, std::string> before;
};

// One command line with a single unreadable argument, and the parts of the message it must cause.
// The first row gives: gapfinder.out: MAX_DISTANCE is not a number: "0,1", followed by the usage
// line.
struct BadArgument {
  std::string program;
  std::vector<std::string> arguments;
  std::string named;   // the argument's name in the message
  // Spelled as printed, with the quotation marks. An escape byte appears as \x1b, and a quote or
  // backslash gets a backslash before it, so control bytes never reach the terminal raw.
  std::string quoted;  // how the message quotes it
};

// Several rows start with a readable number: strtod takes 0.5 from "0.5m", 1 from "1e" and 0 from
// "0x", then stops. They are refused for the text left over. The third gapfinder argument is not
// tested here, since it accepts any text.
const BadArgument bad_arguments[] = {
    {"gapfinder.out", {"0.0215", "0,1", "0"}, "MAX_DISTANCE", "\"0,1\""},
    {"gapfinder.out", {"abc", "0.1", "0"}, "Z_SPACING", "\"abc\""},
    {"gapfinder.out", {"", "0.1", "0"}, "Z_SPACING", "\"\""},
    {"gapfinder.out", {" ", "0.1", "0"}, "Z_SPACING", "\" \""},
    {"gapfinder.out", {"0.5m", "0.1", "0"}, "Z_SPACING", "\"0.5m\""},
    {"gapfinder.out", {"0.5", "1e", "0"}, "MAX_DISTANCE", "\"1e\""},
    {"gapfinder.out", {"0.5", "0x", "0"}, "MAX_DISTANCE", "\"0x\""},
    {"gapfinder.out", {"0.5", "1 2", "0"}, "MAX_DISTANCE", "\"1 2\""},
    {"gapfinder.out", {"0.5", "--help", "0"}, "MAX_DISTANCE", "\"--help\""},
    {"gapfinder.out", {"0.5", "2\x1b[31m", "0"}, "MAX_DISTANCE", "\"2\\x1b[31m\""},
    {"bandprofile.out", {"0.005", "abc"}, "DISTANCE_SCALE", "\"abc\""},
    {"bandprofile.out", {"0,005", "1"}, "HALF_WIDTH", "\"0,005\""},
    {"bandprofile.out", {"-", "1"}, "HALF_WIDTH", "\"-\""},
    {"bandprofile.out", {"0.005", "nan("}, "DISTANCE_SCALE", "\"nan(\""},
    {"bandprofile.out", {"0.005", "1\"\\"}, "DISTANCE_SCALE", "\"1\\\"\\\\\""},
};

const ProgramCase& case_of(const std::string& name) {
  for (const ProgramCase& p : program_cases()) {
    if (p.name == name) return p;
  }
  // A name missing from the list ends the test with an exception, so a mistyped table row cannot
  // pass unnoticed.
  throw std::invalid_argument(name);
}

// Knows two programs only: every name other than gapfinder.out gets the bandprofile.out line, so
// keyorder must not be passed.
std::string usage_line(const std::string& program) {
  return program == "gapfinder.out" ? "usage: gapfinder.out Z_SPACING MAX_DISTANCE IGNORED\n"
                                    : "usage: bandprofile.out HALF_WIDTH DISTANCE_SCALE\n";
}

TEST(CommandLine, ANumberNotReadWholeIsRefusedAndTouchesNothing) {
  for (const BadArgument& bad : bad_arguments) {
    SCOPED_TRACE(bad.program + " " + bad.quoted);
    const ProgramCase& p = case_of(bad.program);
    PreparedDir prepared(p);
    const RunResult o = prepared.dir.run(p.name, bad.arguments);
    EXPECT_TRUE(o.exited && o.status == 2) << describe(o);
    // The complaint goes to standard error alone, so a pipe reading standard output gets nothing.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, p.name + ": " + bad.named + " is not a number: " + bad.quoted + "\n" +
                         usage_line(p.name));
    // Equal snapshots mean that the input and the old results are unchanged and that no new file
    // appeared.
    EXPECT_EQ(snapshot(prepared.dir.path()), prepared.before);
  }
}

// Text that strtod reads whole is accepted, with the bits atof
// gives: each spelling must give the same files as the plain one.
TEST(CommandLine, EveryWholeNumberKeepsTheValueAtofGives) {
  // Two argument lists for one program that must lead to the same run: the plain one sets the
  // result, the other is held against it.
  struct Spelling {
    std::string program;
    std::vector<std::string> plain;
    std::vector<std::string> other;
  };
  // The values agree pairwise: +5e-1 is 0.5, 0x1p1 is 1 times 2 to the power 1, so 2, and
  // 0x1.999999999999ap-5 is the double nearest to 0.05. White space is allowed on either side of a
  // number. The third gapfinder argument varies freely because it is ignored.
  const Spelling spellings[] = {
      {"gapfinder.out", {"0.5", "2", "0"}, {" 0.5", "2 ", "any text"}},
      {"gapfinder.out", {"0.5", "2", "0"}, {"+5e-1", "0x1p1", ""}},
      {"gapfinder.out", {"0.5", "2", "0"}, {"\t0.50\n", "2.000", "0,1"}},
      {"gapfinder.out", {"0.5", "inf", "0"}, {"0.5", "INFINITY", "0"}},
      {"bandprofile.out", {"0.05", "1"}, {"5E-2", " +1.0 "}},
      {"bandprofile.out", {"0.05", "nan"}, {"0x1.999999999999ap-5", "NAN(1)"}},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.program + " " + s.other[0] + " " + s.other[1]);
    const ProgramCase& p = case_of(s.program);
    ScratchDir plain_dir;
    ScratchDir other_dir;
    write_file(plain_dir / p.input, p.sample);
    write_file(other_dir / p.input, p.sample);
    const RunResult plain = plain_dir.run(p.name, s.plain);
    const RunResult other = other_dir.run(p.name, s.other);
    // Both runs must succeed, as two equal failures would also pass the comparisons below.
    EXPECT_EQ(plain.status, 0) << describe(plain);
    EXPECT_EQ(other.status, 0) << describe(other);
    EXPECT_EQ(other.out, plain.out);
    EXPECT_EQ(snapshot(other_dir.path()), snapshot(plain_dir.path()));
  }
}

TEST(CommandLine, AWrongCountKeepsItsFixedMessageAndStatus) {
  // gapfinder.out wants three arguments and bandprofile.out two. Some rows also hold text that is
  // no number, such as "abc", and the expected output does not mention it: the count is checked
  // before any value is read.
  for (const auto& [program, arguments] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"gapfinder.out", {}},
           {"gapfinder.out", {"abc", "1"}},
           {"gapfinder.out", {"1", "2", "3", "4"}},
           {"bandprofile.out", {"abc"}},
           {"bandprofile.out", {"1", "2", "x"}}}) {
    SCOPED_TRACE(program + " with " + std::to_string(arguments.size()) + " arguments");
    const ProgramCase& p = case_of(program);
    PreparedDir prepared(p);
    const RunResult o = prepared.dir.run(p.name, arguments);
    EXPECT_TRUE(o.exited && o.status == 2) << describe(o);
    // Here the fixed text goes to standard output and the usage line to standard error, unlike a
    // bad number, which leaves standard output empty.
    EXPECT_EQ(o.out, "\nSome of the arguments to `" + program + "' missing\n!!!Terminating!!!\n");
    EXPECT_EQ(o.err, usage_line(program));
    EXPECT_EQ(snapshot(prepared.dir.path()), prepared.before);
  }
}

TEST(CommandLine, HelpAndVersionAnswerAndTouchNothing) {
  for (const ProgramCase& p : program_cases()) {
    for (const char* option : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(p.name + " " + option);
      PreparedDir prepared(p);
      const RunResult o = prepared.dir.run(p.name, {option});
      EXPECT_TRUE(o.exited && o.status == 0) << describe(o);
      EXPECT_EQ(o.err, "");
      // The version line is compared whole. The help text differs between programs, so only its
      // opening and its section on exit status are checked.
      if (std::string(option) == "--version") {
        EXPECT_EQ(o.out, p.name + " (vof-tools) 1.0\n");
      } else {
        EXPECT_TRUE(o.out.starts_with("usage: " + p.name)) << o.out;
        EXPECT_NE(o.out.find("Exit status"), std::string::npos) << o.out;
      }
      EXPECT_EQ(snapshot(prepared.dir.path()), prepared.before);
    }
  }
}

// keyorder takes no arguments and ignores them; only a lone option is an
// option, so with anything beside it the table is sorted.
TEST(CommandLine, KeyorderIgnoresEveryOtherArgument) {
  const ProgramCase& p = case_of("keyorder");
  // Two known options joined by another word, an unknown option alone, and a known option given
  // twice: none is a lone known option, so each run sorts.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help", "x"}, {"x", "--version"}, {"--verbose"}, {"-h", "-h"}}) {
    SCOPED_TRACE(arguments[0] + " ...");
    PreparedDir prepared(p);
    const RunResult o = prepared.dir.run(p.name, arguments);
    EXPECT_TRUE(o.exited && o.status == 0) << describe(o);
    EXPECT_EQ(o.out, "");
    // Ordered by the second column, 1, 2, 3, with each line kept whole.
    EXPECT_EQ(read_file(prepared.dir / "sorted-ascending"), "a 1 y\nc 2 z\nb 3 x\n");
  }
}

TEST(Environment, BadSettingsAreRefusedBeforeAnyFileIsTouched) {
  // Thread counts that are zero, negative, fractional, not a number, or too large for 32 bits. The
  // rule is stricter than for arguments: the leading blank in " 4" is refused here, while " 0.5"
  // is accepted on the command line.
  const std::pair<std::string, std::string> bad_settings[] = {
      {"VOF_THREADS", "0"},           {"VOF_THREADS", "abc"},     {"VOF_THREADS", "-3"},
      {"VOF_THREADS", "1.5"},         {"VOF_THREADS", " 4"},      {"VOF_THREADS", "4x"},
      {"VOF_THREADS", "99999999999"}, {"VOF_STAGE_TIMES", "yes"},
  };
  for (const ProgramCase& p : program_cases()) {
    for (const auto& [name, value] : bad_settings) {
      SCOPED_TRACE(p.name + " " + name + "=" + value);
      PreparedDir prepared(p);
      RunOptions options;
      options.environment = {name + "=" + value};
      const RunResult o = run_program(p, prepared.dir.path(), options);
      EXPECT_TRUE(o.exited && o.status == 2) << describe(o);
      EXPECT_EQ(o.out, "");
      // Compared only up to "is not", since what follows depends on the setting. For keyorder and
      // the first row it begins: keyorder: VOF_THREADS="0" is not.
      EXPECT_TRUE(o.err.starts_with(p.name + ": " + name + "=\"" + value + "\" is not ")) << o.err;
      EXPECT_EQ(snapshot(prepared.dir.path()), prepared.before);
    }
  }
}

TEST(Environment, AnEmptySettingCountsAsUnset) {
  for (const ProgramCase& p : program_cases()) {
    SCOPED_TRACE(p.name);
    ScratchDir unset_dir;
    ScratchDir empty_dir;
    write_file(unset_dir / p.input, p.sample);
    write_file(empty_dir / p.input, p.sample);
    const RunResult unset = run_program(p, unset_dir.path());
    RunOptions options;
    // A name followed by = and nothing puts an empty value in the environment, which a program can
    // tell from an absent one; the results must still be the same.
    options.environment = {"VOF_THREADS=", "VOF_STAGE_TIMES="};
    const RunResult empty = run_program(p, empty_dir.path(), options);
    EXPECT_EQ(unset.status, 0) << describe(unset);
    EXPECT_EQ(empty.status, 0) << describe(empty);
    EXPECT_EQ(empty.out, unset.out);
    // Standard error is compared too, so an empty setting may not add a warning or any other
    // output.
    EXPECT_EQ(empty.err, unset.err);
    EXPECT_EQ(snapshot(empty_dir.path()), snapshot(unset_dir.path()));
  }
}

}  // namespace
}  // namespace vof::reliability
