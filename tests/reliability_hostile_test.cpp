// Hostile inputs for each program: binary junk, NUL bytes, lone signs, huge
// exponents, nan(...), CRLF line ends, long tokens and lines, over-long and
// shell-laden key tokens. Each run must give the defined result (the same
// status, standard output and files as the plain twin) or a clean error,
// never a signal, and must create nothing but
// the program's fixed output files.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/reliability_support.h"

namespace vof::reliability {
namespace {

std::string binary_junk(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

struct Hostile {
  std::string name;
  std::string body;              // data text after the program's valid sample
  bool replaces_header = false;  // for keyorder: the body is the whole file
};

std::vector<Hostile> hostile_inputs() {
  using namespace std::string_literals;
  const std::string long_digits(1 << 20, '7');
  return {
      {"binary junk", binary_junk(1 << 16, 1)},
      {"binary junk after spaces", " \t\n" + binary_junk(4096, 2)},
      {"NUL inside a row", "1 2\0 3 4 5 6 7 8 9\n"s},
      {"NUL between rows", "1 2 3 4 5 6 7 8 9\n\0\n1 2 3 4 5 6 7 8 9\n"s},
      {"only a minus", "-"},
      {"only a plus and a line end", "+\n"},
      {"sign after a row", "1 2 3 4 5 6 7 8 9 - 1 2\n"},
      {"huge exponents",
       "1e99999999999999999999 -1e-99999999999999999999 1e309 -1e309 4.9e-324 2e-324 "
       "1e-400 0x1p99999999 -0x1p-99999999 1E+308\n"},
      {"nan with payloads", "nan(123) NaN(abc_9) -nan() nan( 1 2 3 4 5 6 7 8 9\n"},
      {"inf words", "inf INFINITY -Inf infinit 1 2 3\n"},
      {"CRLF line ends", "1 2 3 4 5 6 7 8 9\r\n9 8 7 6 5 4 3 2 1\r\n\r\n"},
      {"CR only", "1 2 3 4 5\r6 7 8 9 1\r"},
      {"sixteen-digit value", "1234567890123456 2 3 4 5 6 7 8 9\n"},
      {"megabyte token", long_digits + " 1 2 3\n"},
      {"megabyte fraction", "0." + long_digits + "e-5 1 2\n"},
      {"shell text as data", "1;touch x\n$(touch x)\n`touch x`\n"},
      {"empty file", "", true},
      {"only white space", " \n\t\r\n\v\f", true},
      {"sixteen-digit key token", "1234567890123456 h\n1 a\n", true},
      {"semicolon key token", "1;touch x\n1 a\n2 b\n", true},
      {"command substitution token", "$(touch x)\n1 a\n", true},
      {"backquote token", "`touch x` h\n1 a\n", true},
      {"pipe token", "1|touch x\n1 a\n", true},
      {"and-list token", "1&&touch x\n1 a\n", true},
      {"negative token", "-1 h\n1 a\n", true},
      {"zero token", "0 h\n3 a\n1 b\n", true},
      {"binary header", binary_junk(512, 3) + "\n1 a\n", true},
      {"header only", "2\n", true},
      {"no line end anywhere", "1 a b", true},
      {"long data line", "2 h\nx 5 " + std::string(1 << 20, 'q') + "\nb 1 c\n", true},
      {"blank data lines", "2 h\n\n  \nb 1 c\n\t\na 0 d\n", true},
      {"key field missing", "3 h\nb 1 c\na 0\n", true},
      // Not blanks to awk, blank to the C library: the line holds no record.
      {"vertical-tab data lines", "1 h\n\v\n3 a\n \f\r\n1 b\n", true},
  };
}

// The file the program reads: its sample followed by the hostile text; for
// keyorder, a case that replaces the header is the whole file.
std::string input_for(const ProgramCase& p, const Hostile& h) {
  if (h.replaces_header) return h.body;
  return p.sample + h.body;
}

std::set<std::string> allowed_names(const ProgramCase& p) {
  std::set<std::string> names(p.outputs.begin(), p.outputs.end());
  names.insert(p.input);
  return names;
}

struct Result {
  RunResult outcome;
  std::vector<std::string> files;  // each output's bytes, "<absent>" when missing
};

Result run_case(const ProgramCase& p, const std::string& input, bool plain) {
  ScratchDir dir;
  write_file(dir / p.input, input);
  Result r;
  r.outcome = run_program(p, dir.path(), {}, plain);
  const std::set<std::string> after = list_tree(dir.path());
  for (const std::string& name : after) {
    EXPECT_TRUE(allowed_names(p).count(name)) << "created " << name;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "x"))) << "a shell command ran";
  for (const std::string& out : p.outputs) {
    r.files.push_back(fs::exists(dir / out) ? read_file(dir / out) : "<absent>");
  }
  return r;
}

class HostileInputs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(HostileInputs, DefinedResultOrCleanError) {
  const ProgramCase& p = GetParam();
  int cases = 0;
  for (const Hostile& h : hostile_inputs()) {
    if (h.replaces_header && p.name != "keyorder" && h.body.find("touch") == std::string::npos &&
        h.name.find("empty") == std::string::npos && h.name.find("white") == std::string::npos)
      continue;  // the key-token cases are keyorder's; the table programs get the shell ones too
    SCOPED_TRACE(p.name + ": " + h.name);
    ++cases;
    const std::string input = input_for(p, h);
    const Result fast = run_case(p, input, false);
    const RunResult& o = fast.outcome;
    ASSERT_TRUE(o.exited) << describe(o);
    if (o.status != 0) {
      EXPECT_TRUE(is_clean_error(o, p.name)) << describe(o);
    }
    const Result plain = run_case(p, input, true);
    EXPECT_EQ(o.status, plain.outcome.status)
        << describe(o) << "\nplain: " << describe(plain.outcome);
    EXPECT_EQ(o.out, plain.outcome.out);
    EXPECT_EQ(fast.files, plain.files);
  }
  EXPECT_GT(cases, 20);
}

// A wrong key token must stop keyorder before any command starts, with the
// old result left in place.
TEST(HostileKeyTokens, RejectedTokenLeavesOldResult) {
  const std::string tokens[] = {"1234567890123456",
                                "1;touch x",
                                "$(touch x)",
                                "`touch x`",
                                "1|touch x",
                                "-1",
                                "1.5",
                                "0x10",
                                "",
                                "12345678901234567890123"};
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    ScratchDir dir;
    write_file(dir / "input-to-sort", token + " h\n2 a\n1 b\n");
    write_file(dir / "sorted-ascending", "old result\n");
    const RunResult o = run_command(dir.path(), {bin_path("keyorder")});
    EXPECT_TRUE(o.exited) << describe(o);
    EXPECT_TRUE(is_clean_error(o, "keyorder")) << describe(o);
    EXPECT_EQ(read_file(dir / "sorted-ascending"), "old result\n");
    EXPECT_EQ(list_tree(dir.path()), (std::set<std::string>{"input-to-sort", "sorted-ascending"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, HostileInputs, ::testing::ValuesIn(program_cases()),
                         [](const auto& case_info) {
                           return case_info.param.name.substr(0, case_info.param.name.find('.'));
                         });

}  // namespace
}  // namespace vof::reliability
