/*
 * Checks how a text of keys and a text of lines are joined into records, by running the plain and
 * the fast pairing functions on the same input. pair_texts feeds two files to either function and
 * copies the outcome into a Paired, which the tests compare with a written-out expectation, with
 * the other function's outcome, or both. The plain form is the reference, so the random tables
 * need no expected values of their own. check_keyed_lines, which turns a fault or a disagreement
 * in counts into a ToolError, is tested on results built by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "keyorder/keyed_lines.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof::keyorder {
namespace {

using test_support::ScratchDir;
using test_support::write_file;

// One pairing outcome with its text copied out, so that two outcomes can be compared although
// their offsets refer to different buffers.
struct Paired {
  std::vector<std::pair<double, std::string>> records;  // key and line, in table order
  std::optional<LineFault> fault;
  std::uint64_t key_lines = 0;
  std::uint64_t data_lines = 0;
};

// Pairs `key_text` and `line_text` as if they had come from the two pipes.
Paired pair_texts(PairKeyedLines pair, const std::string& key_text, const std::string& line_text,
                  int threads) {
  ScratchDir dir;
  write_file(dir / "keys", key_text);
  write_file(dir / "lines", line_text);
  FILE* keys = std::fopen((dir / "keys").c_str(), "r");
  FILE* lines = std::fopen((dir / "lines").c_str(), "r");
  const KeyedLines result = pair(keys, lines, line_text.size(), threads);
  std::fclose(keys);
  std::fclose(lines);
  Paired p;
  // The offset counts from the start of result.text, and the length takes in the newline if the
  // line had one.
  for (const KeyedLine& r : result.records) {
    p.records.emplace_back(r.key, result.text.substr(r.line_offset, r.line_length));
  }
  p.fault = result.fault;
  p.key_lines = result.key_lines;
  p.data_lines = result.data_lines;
  return p;
}

// Plain == calls a NaN different from itself and takes 0 and -0 for equal; comparing the bytes
// does neither.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fast form on 1, 2 and 5 threads against the plain form.
void expect_fast_matches_plain(const std::string& key_text, const std::string& line_text) {
  const Paired plain = pair_texts(pair_keyed_lines_plain, key_text, line_text, 1);
  for (const int threads : {1, 2, 5}) {
    const Paired fast = pair_texts(pair_keyed_lines, key_text, line_text, threads);
    // An ASSERT leaves only this helper, not the test that called it. The sizes must agree before
    // the loop indexes both vectors.
    ASSERT_EQ(fast.records.size(), plain.records.size()) << threads;
    for (std::size_t i = 0; i < fast.records.size(); ++i) {
      ASSERT_TRUE(same_bits(fast.records[i].first, plain.records[i].first)) << i;
      ASSERT_EQ(fast.records[i].second, plain.records[i].second) << i;
    }
    EXPECT_EQ(fast.fault, plain.fault);
    EXPECT_EQ(fast.key_lines, plain.key_lines);
    EXPECT_EQ(fast.data_lines, plain.data_lines);
  }
}

// The test reads records only when fault is empty, so a faulty case leaves it as {}.
struct PairCase {
  const char* what;
  std::string keys;
  std::string lines;
  std::vector<std::pair<double, std::string>> records;
  std::optional<LineFault> fault;
};

// Named in the test list by what the case shows.
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.what; }

class PairingTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairingTable, EachLineKeepsItsOwnKey) {
  const PairCase& c = GetParam();
  // Both forms are first held to the written expectation, since comparing them with each other
  // would miss a mistake they share.
  for (const PairKeyedLines pair : {pair_keyed_lines_plain, pair_keyed_lines}) {
    const Paired p = pair_texts(pair, c.keys, c.lines, 3);
    EXPECT_EQ(p.fault, c.fault) << c.what;
    if (c.fault) {
      EXPECT_TRUE(p.records.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(p.records.size(), c.records.size()) << c.what;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(p.records[i].first, c.records[i].first) << c.what << " " << i;
      EXPECT_EQ(p.records[i].second, c.records[i].second) << c.what << " " << i;
    }
  }
  expect_fast_matches_plain(c.keys, c.lines);
}

using Kind = LineFault::Kind;

// A fault's index counts data lines from 0 and takes in blank ones: with the lines "a 1", a tab,
// "b 2" and "c r", the bad key r has index 3, while the q paired with the tab line is ignored.
// missing_field carries the line and not_a_number the key text, with a carriage return shown as
// \x0d. A line holding just a carriage return is blank, but "b \r" is not, so its key of a lone
// carriage return is a fault.
INSTANTIATE_TEST_SUITE_P(Cases, PairingTable,
                         ::testing::Values(PairCase{"plain keys",
                                                    "3\n1\n2\n",
                                                    "a 3\nb 1\nc 2\n",
                                                    {{3, "a 3\n"}, {1, "b 1\n"}, {2, "c 2\n"}},
                                                    std::nullopt},
                                           PairCase{"units and exponents",
                                                    "5kg\n2.5e3\n",
                                                    "x 5kg\ny 2.5e3\n",
                                                    {{5, "x 5kg\n"}, {2500, "y 2.5e3\n"}},
                                                    std::nullopt},
                                           PairCase{"blank data lines carry no record",
                                                    "1\n\n\n2\n",
                                                    "a 1\n\n \t \nb 2\n",
                                                    {{1, "a 1\n"}, {2, "b 2\n"}},
                                                    std::nullopt},
                                           PairCase{"blank key text of a blank line",
                                                    "1\n\r\n",
                                                    "a 1\n\r\n",
                                                    {{1, "a 1\n"}},
                                                    std::nullopt},
                                           PairCase{"last line without newline",
                                                    "1\n2",
                                                    "a 1\nb 2",
                                                    {{1, "a 1\n"}, {2, "b 2"}},
                                                    std::nullopt},
                                           PairCase{"nothing", "", "", {}, std::nullopt},
                                           PairCase{"missing key field",
                                                    "1\n\n3\n",
                                                    "a 1\nb\nc 3\n",
                                                    {},
                                                    LineFault{1, Kind::missing_field, "b"}},
                                           PairCase{"key not a number",
                                                    "1\nabc\n3\nxyz\n",
                                                    "a 1\nb abc\nc 3\nd xyz\n",
                                                    {},
                                                    LineFault{1, Kind::not_a_number, "abc"}},
                                           PairCase{"blank key text of a line that is not blank",
                                                    "1\n\r\n",
                                                    "a 1\nb \r\n",
                                                    {},
                                                    LineFault{1, Kind::not_a_number, "\\x0d"}},
                                           PairCase{"a text key of a blank line is no fault",
                                                    "1\nq\n2\nr\n",
                                                    "a 1\n\t\nb 2\nc r\n",
                                                    {},
                                                    LineFault{3, Kind::not_a_number, "r"}},
                                           PairCase{"the first fault wins",
                                                    "\n1\nq\n",
                                                    "z\na 1\nb q\n",
                                                    {},
                                                    LineFault{0, Kind::missing_field, "z"}}));

// A surplus on either side does not throw here: the counts come back unequal, 2 keys against 3
// lines or 3 against 2, and check_keyed_lines is what refuses them.
TEST(Pairing, CountsDisagreeWhenOnePipeHasMoreLines) {
  for (const PairKeyedLines pair : {pair_keyed_lines_plain, pair_keyed_lines}) {
    const Paired short_keys = pair_texts(pair, "1\n2\n", "a\nb\nc\n", 2);
    EXPECT_EQ(short_keys.key_lines, 2u);
    EXPECT_EQ(short_keys.data_lines, 3u);
    const Paired short_lines = pair_texts(pair, "1\n2\n3\n", "a\nb\n", 2);
    EXPECT_EQ(short_lines.key_lines, 3u);
    EXPECT_EQ(short_lines.data_lines, 2u);
  }
  expect_fast_matches_plain("1\n2\n", "a\nb\nc\n");
  expect_fast_matches_plain("1\n2\n3\n", "a\nb\n");
}

TEST(Pairing, CheckNamesTheLineTheFieldAndTheText) {
  KeyedLines lines;
  lines.fault = LineFault{4, Kind::not_a_number, "abc"};
  const KeyToken token{"3", 2};
  try {
    check_keyed_lines(lines, token, "input-to-sort");
    FAIL() << "no error";
  } catch (const ToolError& e) {
    EXPECT_STREQ(e.what(), "input-to-sort line 7: field 3 does not begin with a number: 'abc'");
  }
  lines.fault = LineFault{0, Kind::missing_field, "a b"};
  try {
    check_keyed_lines(lines, token, "input-to-sort");
    FAIL() << "no error";
  } catch (const ToolError& e) {
    EXPECT_STREQ(e.what(), "input-to-sort line 3 has no field 3: 'a b'");
  }
  // With no fault left, the counts alone decide: 2 against 3 throws, 3 against 3 passes.
  lines.fault.reset();
  lines.key_lines = 2;
  lines.data_lines = 3;
  EXPECT_THROW(check_keyed_lines(lines, token, "input-to-sort"), ToolError);
  lines.key_lines = 3;
  EXPECT_NO_THROW(check_keyed_lines(lines, token, "input-to-sort"));
}

// The first line has 5,003 characters and the second 4, so cutting the text into 4 equal parts
// would put the cuts inside the first line.
TEST(Pairing, LongLinesStayWhole) {
  const std::string long_line = std::string(5000, 'w') + " 7\n";
  const Paired p = pair_texts(pair_keyed_lines, "7\n1\n", long_line + "x 1\n", 4);
  ASSERT_EQ(p.records.size(), 2u);
  EXPECT_EQ(p.records[0].second, long_line);
  EXPECT_EQ(p.records[0].first, 7);
  expect_fast_matches_plain("7\n1\n", long_line + "x 1\n");
}

// Random tables of keys in many shapes, blank lines, long lines and the
// occasional fault; the fast form must agree with the plain one on all.
TEST(Pairing, FastMatchesPlainOnRandomTables) {
  std::mt19937_64 random(77);
  // The lone blank is replaced below by the key "1" or "bad"; the rest are used as printf formats.
  const char* shapes[] = {"%d", "%.3f", "%.2e", "-%d", "%dkg", "0x%x", "inf", "nan", "+%d", " "};
  for (int round = 0; round < 60; ++round) {
    std::string keys, lines;
    const int count = static_cast<int>(random() % 3000);
    const bool with_fault = round % 5 == 4;
    for (int i = 0; i < count; ++i) {
      const int r = static_cast<int>(random() % 100);
      if (r < 5) {
        // The key text gains an empty line whenever the table gains a blank one, so that the two
        // stay in step.
        keys += "\n";
        lines += r < 3 ? "\n" : "  \t\n";
        continue;
      }
      char key[64];
      const char* shape = shapes[random() % std::size(shapes)];
      // The argument must match the conversion: %.3f and %.2e take a double, the %d and %x shapes
      // an int. "inf" lands here too for its letter f, but it has no conversion, so the argument
      // goes unused.
      if (std::strchr(shape, 'f') || std::strchr(shape, 'e')) {
        std::snprintf(key, sizeof key, shape, static_cast<double>(random() % 100000) / 7.0);
      } else {
        // A draw of 0 in "-%d" gives "-0", a key whose sign bit same_bits compares as well.
        std::snprintf(key, sizeof key, shape, static_cast<int>(random() % 50));
      }
      std::string key_text = key;
      if (key_text == " ") key_text = with_fault ? "bad" : "1";
      keys += key_text + "\n";
      const std::size_t filler = random() % 5 == 0 ? random() % 3000 : random() % 20;
      lines += "row" + std::to_string(i) + " " + std::string(filler, 'f') + " " + key_text + "\n";
    }
    // Both texts grow together, so keys is not empty when lines is not.
    if (round % 7 == 0 && !lines.empty()) {
      lines.pop_back();  // a last line without its newline
      keys.pop_back();
    }
    expect_fast_matches_plain(keys, lines);
  }
}

}  // namespace
}  // namespace vof::keyorder
