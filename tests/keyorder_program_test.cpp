#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "keyorder/record_order.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace vof::keyorder {
namespace {

using test_support::read_file;
using test_support::RunResult;
using test_support::ScratchDir;
using test_support::shell_quoted;
using test_support::write_file;

const std::vector<std::string> programs = {"keyorder", "keyorder-plain"};

// What the output must hold, computed without awk: the data lines after
// the header line, split at blanks and tabs, keyed by strtod on field
// `field`, blank lines left out, ordered by quick_sort_struct.
std::string expected_output(const std::string& table, int header_line, int field) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < table.size()) {
    const std::size_t newline = table.find('\n', at);
    const std::size_t end = newline == std::string::npos ? table.size() : newline;
    lines.push_back(table.substr(at, end - at));
    at = end + 1;
  }
  std::string text;
  std::vector<KeyedLine> records;
  for (std::size_t i = static_cast<std::size_t>(header_line); i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::vector<std::string> fields;
    std::size_t p = 0;
    while ((p = line.find_first_not_of(" \t", p)) != std::string::npos) {
      const std::size_t e = std::min(line.find_first_of(" \t", p), line.size());
      fields.push_back(line.substr(p, e - p));
      p = e;
    }
    // at() throws when the line has too few fields, so this function is for tables whose non-blank
    // lines all hold the field.
    const std::string key_text = field == 0 ? line : fields.at(static_cast<std::size_t>(field - 1));
    // The offset is text.size() before the line is appended, so the record must be made first. The
    // length takes in the newline, which is added even to a last line that had none: "2 b" at the
    // end of a table is expected as "2 b\n".
    records.push_back({std::strtod(key_text.c_str(), nullptr), text.size(), line.size() + 1});
    text += line + "\n";
  }
  // Equal and NaN keys end up where this sort leaves them, so the programs are held to its exact
  // order and not just to non-decreasing keys.
  quick_sort_struct(records.data(), static_cast<std::int64_t>(records.size()));
  std::string out;
  for (const KeyedLine& r : records) out += text.substr(r.line_offset, r.line_length);
  return out;
}

struct ProgramRun {
  ScratchDir dir;
  RunResult result;
  // Nothing when the run left no output.
  std::optional<std::string> output() const {
    // An empty file gives an empty string and a missing one gives nothing, so a table with just a
    // header must still produce a file.
    return test_support::read_file_if_exists(dir / "sorted-ascending");
  }
  bool has_output() const { return std::filesystem::exists(dir / "sorted-ascending"); }
};

// environment is a shell prefix, so it can hold assignments such as VOF_THREADS=2 or a PATH that
// the shell expands. A sorted-ascending already in the directory is left for the program to meet.
void run_on(ProgramRun& run, const std::string& program, const std::string& table,
            const std::string& environment = "") {
  write_file(run.dir / "input-to-sort", table);
  run.result = run.dir.run(program, {}, {.shell_prefix = environment});
}

// header_line counts from 1, and so does field, with 0 for the whole line. Both restate what the
// table's first word says and where it stands, so they must change along with it.
struct SortCase {
  const char* what;
  std::string table;
  int header_line;
  int field;
};

// Named in the test list by what the case shows.
void PrintTo(const SortCase& c, std::ostream* out) { *out << c.what; }

class SortsLikeTheRecordSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortsLikeTheRecordSort, InBothPrograms) {
  const SortCase& c = GetParam();
  const std::string expected = expected_output(c.table, c.header_line, c.field);
  for (const std::string& program : programs) {
    ProgramRun run;
    run_on(run, program, c.table);
    EXPECT_EQ(run.result.status, 0) << c.what << " " << program << ": " << run.result.err;
    EXPECT_EQ(run.result.out, "") << c.what;
    EXPECT_EQ(run.result.err, "") << c.what;
    EXPECT_EQ(run.output(), expected) << c.what << " " << program;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SortsLikeTheRecordSort,
    ::testing::Values(
        SortCase{"header 2, three lines", "2 a b\nx 3\ny 1\nz 2\n", 1, 2},
        SortCase{"header only", "2 a b\n", 1, 2},
        // No data lines: nothing to sort, whatever the field number.
        SortCase{"bare header 2 with a newline", "2\n", 1, 2},
        SortCase{"bare header 2 without a newline", "2", 1, 2},
        SortCase{"bare 15-digit header", "999999999999999\n", 1, 1},
        SortCase{"bare header after empty lines", "\n\n 7", 3, 7},
        SortCase{"header then blank lines only", "999999999999999\n  \n\t\n\n", 1, 1},
        SortCase{"15-digit field number", "000000000000002\nx 3\ny 1\n", 1, 2},
        SortCase{"last line without newline", "1\n3 c\n1 a\n2 b", 1, 1},
        SortCase{"equal keys", "1\n5 a\n5 b\n5 c\n5 d\n2 e\n5 f\n2 g\n", 1, 1},
        SortCase{"tabs and runs of blanks", "3\na\t\tb  \t 9 z\n  c d 1\n\te\tf\t5\t\n", 1, 3},
        SortCase{"nan and inf keys", "1\n4 a\n3 b\nnan c\n1 d\ninf e\n-inf f\n-nan g\n", 1, 1},
        SortCase{"units and exponents", "2\na 5kg\nb 2.5e3\nc 40\nd 0x10\ne +7\n", 1, 2},
        SortCase{"blank lines skipped", "1\n3 a\n\n   \n\t\n1 b\n\n", 1, 1},
        SortCase{"leading empty lines before the header", "\n\n  \n2 a b\nname 9\nx 3\ny 1\n", 4,
                 2},
        SortCase{"field 0 is the whole line", "0\n3 a\n1 b\n2 c\n", 1, 0},
        SortCase{"a line of 5,000 characters",
                 "2\n" + std::string(5000, 'L') + " 2\nshort 1\n" + std::string(999, 'M') + " 3\n",
                 1, 2}));

TEST(KeyorderProgram, SortsAGeneratedTableLikeThePlainProgram) {
  std::mt19937_64 random(5);
  for (int round = 0; round < 6; ++round) {
    std::string table = "3 id group key rest\n";
    const int lines = 2000 + static_cast<int>(random() % 20000);
    for (int i = 0; i < lines; ++i) {
      const auto r = random();
      // About a quarter of the keys are whole numbers from 0 to 16, which makes many ties; the
      // rest run from -500 to 499.999.
      std::string key = r % 4 == 0
                            ? std::to_string(r % 17)
                            : std::to_string(static_cast<double>(r % 1000000) / 1000.0 - 500);
      // Exponents go up to 399, and strtod turns those from 309 up into infinity.
      if (r % 97 == 0) key = "1e" + std::to_string(r % 400);
      table += "r";
      table += std::to_string(i);
      table += r % 3 ? " g\t" : "  g ";
      table += key;
      table += ' ';
      table.append(r % 50, 'x');
      table += '\n';
    }
    const std::string expected = expected_output(table, 1, 3);
    // One expected output serves all three thread counts, since the result must not depend on
    // them.
    for (const char* threads : {"1", "2", "15"}) {
      ProgramRun run;
      run_on(run, "keyorder", table, std::string("VOF_THREADS=") + threads);
      ASSERT_EQ(run.result.status, 0) << run.result.err;
      EXPECT_EQ(run.output(), expected) << "threads " << threads;
    }
    ProgramRun plain;
    run_on(plain, "keyorder-plain", table);
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    EXPECT_EQ(plain.output(), expected);
  }
}

struct FailCase {
  const char* what;
  std::string table;
  std::string message;  // the whole of standard error, after "<program>: "
};

// Named in the test list by what the case shows.
void PrintTo(const FailCase& c, std::ostream* out) { *out << c.what; }

class FailsAndLeavesTheOutput : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailsAndLeavesTheOutput, InBothPrograms) {
  const FailCase& c = GetParam();
  for (const std::string& program : programs) {
    ProgramRun run;
    // Written before the run, so that the check below can tell an untouched output from one that
    // was emptied, replaced or removed.
    write_file(run.dir / "sorted-ascending", "old result\n");
    run_on(run, program, c.table);
    EXPECT_NE(run.result.status, 0) << c.what;
    EXPECT_EQ(run.result.err, program + ": " + c.message) << c.what;
    EXPECT_EQ(run.result.out, "") << c.what;
    EXPECT_EQ(run.output(), "old result\n") << c.what;
    // Nothing but the table and the old result: no temporary left, and no
    // file made by text from the table.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(run.dir.path()))
      ++entries;
    EXPECT_EQ(entries, 2) << c.what;
    EXPECT_FALSE(std::filesystem::exists(run.dir / "x")) << c.what;
  }
}

const std::string token_message_end = "', is not a key field number of 1 to 15 decimal digits\n";
const std::string field_message_end = " (a line holds at most half its length plus one fields)\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, FailsAndLeavesTheOutput,
    ::testing::Values(
        FailCase{"empty file", "", "input-to-sort has no key field number: it holds no word\n"},
        FailCase{"16 digits", "1234567890123456\n1 2\n",
                 "the first word of input-to-sort, '1234567890123456" + token_message_end},
        FailCase{"a column name", "key value\n1 2\n",
                 "the first word of input-to-sort, 'key" + token_message_end},
        FailCase{"shell text", "1;touch x\n1 2\n",
                 "the first word of input-to-sort, '1;touch" + token_message_end},
        FailCase{"command substitution", "$(touch${IFS}x)\n1 2\n",
                 "the first word of input-to-sort, '$(touch${IFS}x)" + token_message_end},
        FailCase{"missing key field", "2\na 1\nb\nc 3\n",
                 "input-to-sort line 3 has no field 2: 'b'\n"},
        FailCase{"key not a number", "2\na 1\nb two\nc 3\n",
                 "input-to-sort line 3: field 2 does not begin with a number: 'two'\n"},
        FailCase{"header among leading empty lines, then a bad key", "\n\n2 k\nname key\n1 2\n",
                 "input-to-sort line 4: field 2 does not begin with a number: 'key'\n"},
        FailCase{"15-digit field number beyond every line", "999999999999999 x\n1 a\n",
                 "input-to-sort: no data line has field 999999999999999" + field_message_end},
        FailCase{"field 3, lines of at most 3 characters", "3 h\na b\nc\n",
                 "input-to-sort: no data line has field 3" + field_message_end},
        // The header is never split: only data lines can hold the field.
        FailCase{"field 3, a header that could hold it, data lines of 3 characters",
                 "3 h x y\na b\nc\n",
                 "input-to-sort: no data line has field 3" + field_message_end},
        // Four characters could hold three fields: awk runs and finds none.
        FailCase{"field 3, a line of 4 characters", "3 h\na bc\n",
                 "input-to-sort line 2 has no field 3: 'a bc'\n"}));

// An awk that only leaves a mark shows whether any command was started.
std::string marking_awk_path(const ProgramRun& run) {
  std::filesystem::create_directory(run.dir / "marking");
  // $0 is the script's own path, so the mark is marking/awk.started.
  write_file(run.dir / "marking" / "awk", "#!/bin/sh\ntouch \"$0.started\"\n");
  ::chmod((run.dir / "marking" / "awk").c_str(), 0755);
  return "PATH=" + shell_quoted((run.dir / "marking").string()) + ":\"$PATH\"";
}

TEST(KeyorderProgram, RejectedTokenStartsNoCommand) {
  for (const char* table : {"", "  \n", "a1 b\n1 2\n", "1234567890123456\n1 2\n", "1;touch x\n",
                            "999999999999999 x\n1 a\n", "3 h\na b\n", "3 h x y\na b\n"}) {
    for (const std::string& program : programs) {
      ProgramRun run;
      run_on(run, program, table, marking_awk_path(run));
      EXPECT_EQ(run.result.status, 1) << program << " '" << table << "'";
      EXPECT_FALSE(std::filesystem::exists(run.dir / "marking" / "awk.started")) << table;
      EXPECT_FALSE(run.has_output());
    }
  }
  // The same awk is started for an accepted token.
  ProgramRun run;
  run_on(run, "keyorder", "1\n2\n", marking_awk_path(run));
  EXPECT_TRUE(std::filesystem::exists(run.dir / "marking" / "awk.started"));
}

// A table without data lines is sorted to an empty output with status 0,
// whatever its field number, and no command starts: there is nothing for
// awk to split, and a large field number could make awk itself fail.
TEST(KeyorderProgram, NoDataLinesGiveAnEmptyOutputWithoutAnyCommand) {
  for (const char* table : {"2", "2\n", "999999999999999", "\n 999999999999999 h\n \t\n\n"}) {
    for (const std::string& program : programs) {
      ProgramRun run;
      write_file(run.dir / "sorted-ascending", "old\n");
      run_on(run, program, table, marking_awk_path(run));
      EXPECT_EQ(run.result.status, 0) << program << " '" << table << "': " << run.result.err;
      EXPECT_EQ(run.result.err, "") << program << " '" << table << "'";
      EXPECT_EQ(run.output(), "") << program << " '" << table << "'";
      EXPECT_FALSE(std::filesystem::exists(run.dir / "marking" / "awk.started")) << table;
    }
  }
}

// Random tables, some with blank lines, a missing field or a key that is
// not a number: both programs end with the same status, messages and bytes.
TEST(KeyorderProgram, SameResultAsThePlainProgramOnRandomTables) {
  std::mt19937_64 random(99);
  int failed_runs = 0;
  for (int round = 0; round < 12; ++round) {
    const int field = 1 + static_cast<int>(random() % 3);
    std::string table = std::string(random() % 3, '\n') + std::to_string(field) + " header\n";
    const int lines = static_cast<int>(random() % 5000);
    for (int i = 0; i < lines; ++i) {
      const auto r = random() % 1000;
      if (r < 20) {
        table += r < 10 ? "\n" : " \t \n";
        continue;
      }
      for (int f = 1; f <= 3; ++f) {
        if (f > 1) table += r % 2 ? " " : "\t ";
        // Bad keys go into rounds 3, 7 and 11 and missing ones into rounds 2, 6 and 10, on about
        // one line in a thousand, so such a round may also end up without a fault.
        if (round % 4 == 3 && r == 500 && f == field) {
          table += "oops";
        } else if (round % 4 == 2 && r == 501 && f >= field) {
          // For field 1 nothing has been added yet, so the line comes out empty and counts as
          // blank, not as a fault.
          break;  // the key field is missing
        } else {
          table += std::to_string(static_cast<double>(random() % 20000) / 16.0 - 600);
        }
      }
      table += '\n';
    }
    if (round % 3 == 0 && table.back() == '\n') table.pop_back();
    ProgramRun fast;
    ProgramRun plain;
    run_on(fast, "keyorder", table);
    run_on(plain, "keyorder-plain", table);
    EXPECT_EQ(fast.result.status, plain.result.status) << round;
    // The same message under each program's own name.
    const std::string fast_message =
        fast.result.err.empty() ? "" : "keyorder-plain" + fast.result.err.substr(8);
    // substr(8) drops the eight letters of keyorder, so "keyorder: text" becomes "keyorder-plain:
    // text".
    EXPECT_EQ(fast_message, plain.result.err) << round;
    EXPECT_EQ(fast.has_output(), plain.has_output()) << round;
    EXPECT_TRUE(fast.output() == plain.output()) << round;
    if (plain.result.status != 0) ++failed_runs;
  }
  // Both ways out were taken.
  EXPECT_GT(failed_runs, 0);
  // Only 6 of the 12 rounds can be given a fault, and whether one gets it depends on the seed and
  // the order of the random calls; a change to either may call for another seed.
  EXPECT_LT(failed_runs, 12);
}

// Tables large enough that the fast program splits its first pass over the
// threads and writes into a mapped output, in shapes that stress the sort:
// few distinct keys, NaN and infinities spelled in the ways the key text
// takes them, keys already in order, keys in reverse. An old output is in
// place, so each run replaces a file.
TEST(KeyorderProgram, SameBytesAsThePlainProgramOnAdversarialTables) {
  const char* const odd_keys[] = {"nan", "-nan", "NaN", "inf", "-inf", "Infinity", "1e400"};
  for (int shape = 0; shape < 4; ++shape) {
    std::string table = "2 name key\n";
    const int lines = 300000;
    for (int i = 0; i < lines; ++i) {
      table += 'r';
      table += std::to_string(i);
      table += ' ';
      if (shape == 0) {
        table += std::to_string(i * 7 % 3);
      } else if (shape == 1) {
        table += i % 5 == 0 ? odd_keys[i / 5 % 7] : std::to_string(i * 37 % 1001 - 500);
      } else {
        // Shape 2 counts up with each key on three lines, 0 0 0 1 1 1; shape 3 counts down from
        // 300000 to 1.
        table += std::to_string(shape == 2 ? i / 3 : lines - i);
      }
      table += '\n';
    }
    ProgramRun plain;
    write_file(plain.dir / "sorted-ascending", "old\n");
    run_on(plain, "keyorder-plain", table);
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    for (const char* threads : {"2", "15"}) {
      ProgramRun fast;
      write_file(fast.dir / "sorted-ascending", "old\n");
      run_on(fast, "keyorder", table, std::string("VOF_THREADS=") + threads);
      ASSERT_EQ(fast.result.status, 0) << fast.result.err;
      EXPECT_TRUE(fast.output() == plain.output()) << shape << " " << threads;
      EXPECT_EQ(test_support::names_in(fast.dir.path()),
                (std::vector<std::string>{"input-to-sort", "sorted-ascending"}));
    }
  }
}

// A FIFO cannot be read again by the commands: refused at once, whatever
// its writer does, before any command starts. The writer here would feed
// the table for ever.
TEST(KeyorderProgram, RefusesAFifo) {
  for (const std::string& program : programs) {
    ProgramRun run;
    write_file(run.dir / "sorted-ascending", "old\n");
    const std::filesystem::path fifo = run.dir / "input-to-sort";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child blocks in open until something opens the FIFO for reading, and then writes the
    // table over and over. It leaves by _exit, so as not to run the test program's exit handlers
    // or flush its buffers a second time.
    if (writer == 0) {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      const char table[] = "2 h\nb 2\na 1\n";
      while (fd >= 0 && ::write(fd, table, sizeof table - 1) > 0) {
      }
      ::_exit(0);
    }
    // A program that waited on the FIFO would be killed after 5 seconds and fail the status check,
    // not hang the test.
    const std::string prefix = marking_awk_path(run) + " timeout -s KILL 5";
    // Started directly because run_on would first write a table to input-to-sort.
    run.result = run.dir.run(program, {}, {.shell_prefix = prefix});
    ::kill(writer, SIGKILL);
    // The writer is ended and collected before the checks, since a program that refuses the FIFO
    // without opening it leaves the writer blocked in open.
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    EXPECT_EQ(run.result.status, 1) << program << ": " << run.result.err;
    EXPECT_EQ(run.result.err,
              program +
                  ": input-to-sort is a FIFO, not a regular file: the table is read three "
                  "times, once for its header and once by each awk command\n");
    EXPECT_EQ(run.output(), "old\n");
    EXPECT_FALSE(std::filesystem::exists(run.dir / "marking" / "awk.started"));
  }
}

// With the real awk, under an address-space limit in case it ever starts:
// a field number no line can hold ends the run at once. The limit is put
// on awk alone, through a wrapper first on the search path, since a
// sanitizer build of keyorder cannot run under one.
TEST(KeyorderProgram, FieldBeyondEveryLineEndsAtOnce) {
  for (const std::string& program : programs) {
    ProgramRun run;
    write_file(run.dir / "input-to-sort", "999999999999999 x\n1 a\n2 b\n");
    std::filesystem::create_directory(run.dir / "bounded");
    write_file(run.dir / "bounded" / "awk",
               "#!/bin/sh\nulimit -v 1000000\nPATH=${PATH#*:} exec awk \"$@\"\n");
    std::filesystem::permissions(run.dir / "bounded" / "awk", std::filesystem::perms::owner_all);
    run.result = run.dir.run(program, {},
                             {.shell_prefix = "PATH=" + (run.dir / "bounded").string() +
                                              ":\"$PATH\" timeout -s KILL 5"});
    EXPECT_EQ(run.result.status, 1) << program << ": " << run.result.err;
    EXPECT_NE(run.result.err.find("no data line has field 999999999999999"), std::string::npos)
        << run.result.err;
    EXPECT_FALSE(run.has_output());
  }
}

TEST(KeyorderProgram, NoAwkOnTheSearchPath) {
  for (const std::string& program : programs) {
    ProgramRun run;
    std::filesystem::create_directory(run.dir / "empty");
    write_file(run.dir / "sorted-ascending", "old\n");
    // PATH is replaced here and not extended, so the shell finds no awk and gives 127, its status
    // for a command not found.
    run_on(run, program, "1\n2\n1\n", "PATH=" + shell_quoted((run.dir / "empty").string()));
    EXPECT_EQ(run.result.status, 1) << program;
    EXPECT_NE(run.result.err.find("exited with status 127 (is awk on the search path?)"),
              std::string::npos)
        << run.result.err;
    EXPECT_EQ(run.output(), "old\n");
  }
}

TEST(KeyorderProgram, AwkThatFails) {
  for (const std::string& program : programs) {
    ProgramRun run;
    std::filesystem::create_directory(run.dir / "fake");
    // Prints a plausible key and line, then fails.
    write_file(run.dir / "fake" / "awk", "#!/bin/sh\necho 1\nexit 3\n");
    ::chmod((run.dir / "fake" / "awk").c_str(), 0755);
    write_file(run.dir / "sorted-ascending", "old\n");
    // Both commands start this script and each prints a 1, which would make a matching key and
    // line; the exit status is the one sign of failure.
    run_on(run, program, "1\n2\n1\n",
           "PATH=" + shell_quoted((run.dir / "fake").string()) + ":\"$PATH\"");
    EXPECT_EQ(run.result.status, 1) << program;
    EXPECT_EQ(run.result.err,
              program +
                  ": the key command 'awk '{if(NR>1) print $1;}'<input-to-sort' exited with "
                  "status 3\n");
    EXPECT_EQ(run.output(), "old\n");
  }
}

TEST(KeyorderProgram, OutputThatCannotBeWrittenGivesStatus255) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string& program : programs) {
    ProgramRun run;
    // Writes to /dev/full fail as on a full disk. The run has to write through the link: a program
    // that put a new file in the link's place would succeed, and this test would fail.
    std::filesystem::create_symlink("/dev/full", run.dir / "sorted-ascending");
    run_on(run, program, "1\n2\n1\n");
    EXPECT_EQ(run.result.status, 255) << program;
    EXPECT_NE(run.result.err.find(program + ": cannot write 'sorted-ascending'"), std::string::npos)
        << run.result.err;
  }
}

TEST(KeyorderProgram, OutputThatCannotBeCreatedGivesStatus1) {
  // A directory in the way stops the rename for every user, root included.
  for (const std::string& program : programs) {
    ProgramRun run;
    std::filesystem::create_directory(run.dir / "sorted-ascending");
    run_on(run, program, "1\n2\n1\n");
    EXPECT_EQ(run.result.status, 1) << program;
    // rfind from position 0 can match only at the start, so this asks for the program's name first
    // and leaves the rest of the message open.
    EXPECT_EQ(run.result.err.rfind(program + ": ", 0), 0u) << run.result.err;
  }
}

}  // namespace
}  // namespace vof::keyorder
