// What the table programs say about the table they were given, end to end:
// a table that yields no row because it starts with text stops the run
// before anything is written; a first line that does not fit the row width
// and a table without rows are warned about, and change no result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/white_space.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

using test_support::RunResult;
using test_support::ScratchDir;

struct Program {
  std::string binary;  // in the build's bin directory
  std::string name;    // the name its messages carry
  std::string input;
  std::vector<std::string> outputs;
  std::vector<std::string> arguments;
  int columns;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> list = {
      {"gapfinder.out", "gapfinder.out", "input", {"output", "_Area_ULeye"}, {"1", "1e6", "0"}, 9},
      {"gapfinder-plain",
       "gapfinder-plain",
       "input",
       {"output", "_Area_ULeye"},
       {"1", "1e6", "0"},
       9},
      {"bandprofile.out", "bandprofile.out", "ensemble", {"stats-output"}, {"0.05", "1"}, 5},
      {"bandprofile-plain", "bandprofile-plain", "ensemble", {"stats-output"}, {"0.05", "1"}, 5},
  };
  return list;
}

// `rows` rows of `columns` small numbers, one row to a line.
std::string rows_of(int columns, int rows) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      text += std::to_string((r * 7 + c * 3) % 5 - 2) + (c + 1 < columns ? " " : "\n");
    }
  }
  return text;
}

// The first bytes of what gzip writes, then some of its packed data.
const std::string gzip_bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00",
                             17);

struct NoRowCase {
  const char* name;
  std::string text;    // put before a table of good rows
  std::string quoted;  // the text that the message quotes
  int line;
  std::string hint;
};

TEST(TableReadingEnd, ATableThatStartsWithTextStopsTheRunAndKeepsTheOutputs) {
  const std::vector<NoRowCase> cases = {
      {"header line", "x y z u v w weight phase area\n", "x", 1,
       "a header line? remove it with tail -n +2"},
      {"header after a blank line", "\n  # u v w weight distance\n", "#", 2,
       "a header line? remove it with tail -n +3"},
      {"file of words", "the quick brown fox\njumps over\n", "the", 1,
       "a header line? remove it with tail -n +2"},
      {"compressed file", gzip_bytes + "\n",
       "\\x1f\\x8b\\x08\\x00\\x00\\x00\\x00\\x00\\x00\\x03\\xcbH\\xcd"
       "\\xc9\\xc9\\x07\\x00",
       1, ""},
      {"numbers, then text inside the first row", "1 2 3\nabc\n", "abc", 2,
       "a header line? remove it with tail -n +3"},
  };
  for (const Program& p : programs()) {
    for (const NoRowCase& c : cases) {
      SCOPED_TRACE(p.binary + ": " + c.name);
      ScratchDir dir;
      dir.write(p.input, c.text + rows_of(p.columns, 3));
      for (const std::string& output : p.outputs) dir.write(output, "old " + output + "\n");
      const RunResult r = dir.run(p.binary, p.arguments);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      const std::string hint =
          c.hint.empty() ? "a compressed file? unpack it first, e.g. zcat FILE.gz > " + p.input
                         : c.hint;
      EXPECT_EQ(r.err, p.name + ": " + p.input + ": no rows: \"" + c.quoted + "\" on line " +
                           std::to_string(c.line) + " is not a number (" + hint + ")\n");
      for (const std::string& output : p.outputs) {
        EXPECT_EQ(dir.read(output), "old " + output + "\n") << output;
      }
      std::vector<std::string> names = p.outputs;
      names.push_back(p.input);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(dir.names(), names) << "nothing left beside the outputs";
    }
  }
}

// The outputs of a run, and what it printed on standard output.
struct Results {
  int status;
  std::string out;
  std::vector<std::string> files;
};

// `err` without what gapfinder.out says of its selection of interface
// vectors (tests/gapfinder_selection_test.cpp): these tables are about the reading.
std::string without_selection_word(const std::string& err) {
  std::string kept;
  std::size_t begin = 0;
  while (begin < err.size()) {
    std::size_t end = err.find('\n', begin);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(begin, end - begin);
    const std::size_t name_end = line.find(": ");
    const std::string said = name_end == std::string::npos ? line : line.substr(name_end + 2);
    if (said.rfind("warning: no interface vector was selected", 0) != 0 &&
        said.rfind("note: only ", 0) != 0) {
      kept += line;
    }
    begin = end;
  }
  return kept;
}

Results results_of(const Program& p, const std::string& table, std::string* err) {
  ScratchDir dir;
  dir.write(p.input, table);
  const RunResult r = dir.run(p.binary, p.arguments);
  Results got{r.status, r.out, {}};
  for (const std::string& output : p.outputs) got.files.push_back(dir.read(output));
  *err = without_selection_word(r.err);
  return got;
}

// The same numbers as `table`, one row of `columns` to a line.
std::string one_row_to_a_line(const std::string& table, int columns) {
  std::string text;
  int in_row = 0;
  bool in_token = false;
  for (const char c : table) {
    const bool space = is_white_space(c);
    if (space && in_token) text += ++in_row % columns == 0 ? '\n' : ' ';
    if (!space) text += c;
    in_token = !space;
  }
  return text;
}

struct FirstLineCase {
  const char* name;
  std::string first_line;  // before a table of good rows
  int numbers;             // what the warning counts; 0 for no warning
};

TEST(TableReadingEnd, AFirstLineOfAnotherWidthIsWarnedAboutAndChangesNoResult) {
  for (const Program& p : programs()) {
    const int other = p.columns == 9 ? 5 : 9;  // the other program's row
    const std::vector<FirstLineCase> cases = {
        {"the other program's table", rows_of(other, 1), other},
        {"one number", "7\n", 1},
        {"two rows on one line", rows_of(2 * p.columns, 1), 0},
        {"a row of this width", rows_of(p.columns, 1), 0},
        {"a blank first line", " \t\n", 0},
    };
    for (const FirstLineCase& c : cases) {
      SCOPED_TRACE(p.binary + ": " + c.name);
      const std::string table = c.first_line + rows_of(other, 4) + "1 2 3\n";
      std::string err;
      const Results got = results_of(p, table, &err);
      std::string expected_err;
      if (c.numbers > 0) {
        expected_err = p.name + ": line 1 holds " + std::to_string(c.numbers) +
                       (c.numbers == 1 ? " number" : " numbers") + "; a row of " + p.input +
                       " holds " + std::to_string(p.columns) + ": is this the right file?\n";
      }
      EXPECT_EQ(err, expected_err);
      std::string err_of_rows;
      const Results rows = results_of(p, one_row_to_a_line(table, p.columns), &err_of_rows);
      EXPECT_EQ(err_of_rows, "");
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.status, rows.status);
      EXPECT_EQ(got.out, rows.out);
      EXPECT_EQ(got.files, rows.files);
    }
  }
}

}  // namespace
}  // namespace vof
