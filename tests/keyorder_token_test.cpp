/*
 * Checks how the key field number is read from the first word of a file, how it is placed into awk
 * commands, and how key texts become doubles. Token cases run from a table, and again through a
 * scanner fed in pieces, since a word may be split between blocks. Number parsing is compared with
 * strtod, which serves as the reference for both the fast and the plain parser. The last tests
 * cover the longest data line found block by block, the line length a field number requires, and
 * the helpers for blank lines and quoted excerpts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/field_reach.h"
#include "keyorder/key_number.h"
#include "keyorder/key_token.h"
#include "keyorder/line_text.h"

namespace vof::keyorder {
namespace {

// One input with its expected outcome. When accepted is false the scan must throw, and digits and
// header_line are then not looked at, so such rows leave them as "" and 0.
struct TokenCase {
  const char* what;
  std::string text;
  bool accepted;
  std::string digits;
  // Line on which the word stands, counted from 1: in "\n\n3" two newlines come before the digit,
  // so it is 3.
  std::int64_t header_line;
};

// Named in the test list by what the case shows.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.what; }

class KeyTokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(KeyTokenTable, AcceptsOnlyOneToFifteenDigits) {
  const TokenCase& c = GetParam();
  if (!c.accepted) {
    EXPECT_THROW(scan_key_token(c.text, "input-to-sort"), ToolError) << c.what;
    return;
  }
  const KeyToken token = scan_key_token(c.text, "input-to-sort");
  EXPECT_EQ(token.digits, c.digits) << c.what;
  EXPECT_EQ(token.header_line, c.header_line) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Words, KeyTokenTable,
    ::testing::Values(TokenCase{"one digit", "2 name key\n1 2\n", true, "2", 1},
                      TokenCase{"leading white space and empty lines", "  \n\t \n\v\f\r 15 x\n",
                                true, "15", 3},
                      TokenCase{"15 digits", "123456789012345\n", true, "123456789012345", 1},
                      TokenCase{"leading zeros kept as written", "007 a\n", true, "007", 1},
                      TokenCase{"ends the file", "\n\n3", true, "3", 3},
                      TokenCase{"16 digits", "1234567890123456 a\n", false, "", 0},
                      TokenCase{"a long word", std::string(5000, '9'), false, "", 0},
                      TokenCase{"letter first", "a1 b\n", false, "", 0},
                      TokenCase{"letter after digits", "1a\n", false, "", 0},
                      TokenCase{"shell separator", "1;touch x\n", false, "", 0},
                      TokenCase{"command substitution", "$(touch x)\n", false, "", 0},
                      TokenCase{"sign", "+3\n", false, "", 0},
                      TokenCase{"zero byte", std::string("3\0", 2), false, "", 0},
                      TokenCase{"empty file", "", false, "", 0},
                      TokenCase{"white space only", " \n\t\n ", false, "", 0}));

TEST(KeyTokenScanner, StopsOnceTheWordHasEnded) {
  KeyTokenScanner scanner;
  EXPECT_FALSE(scanner.feed("\n  "));
  EXPECT_FALSE(scanner.feed("1"));
  EXPECT_FALSE(scanner.feed("2"));
  EXPECT_TRUE(scanner.feed(" rest"));
  const KeyToken token = scanner.result("input-to-sort");
  EXPECT_EQ(token.digits, "12");
  EXPECT_EQ(token.header_line, 2);
}

TEST(KeyTokenScanner, MessageQuotesTheWordSafely) {
  try {
    scan_key_token("\x1b[31mred\n", "input-to-sort");
    // Without this the test would pass when nothing is thrown.
    FAIL() << "accepted";
  } catch (const ToolError& e) {
    EXPECT_STREQ(e.what(),
                 "the first word of input-to-sort, '\\x1b[31mred', is not a key field number of 1 "
                 "to 15 decimal digits");
  }
}

TEST(KeyCommands, AreFixedTextAroundTheDigits) {
  const KeyToken token{"12", 3};
  EXPECT_EQ(key_command(token), "awk '{if(NR>3) print $12;}'<input-to-sort");
  EXPECT_EQ(line_command(token), "awk '{if(NR>3) print $0;}'<input-to-sort");
  // These tokens are built by hand and never went through the scanner, so the command builder has
  // to check the digits itself before they enter a shell command: a foreign character, no digits,
  // and 16 digits each throw.
  EXPECT_THROW(key_command(KeyToken{"1;x", 1}), ToolError);
  EXPECT_THROW(key_command(KeyToken{"", 1}), ToolError);
  EXPECT_THROW(key_command(KeyToken{"1234567890123456", 1}), ToolError);
}

// The key of a text, as strtod gives it; nothing when strtod reads nothing.
std::optional<double> strtod_key(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod leaves end at the start when it converts nothing, which tells "abc" apart from a real
  // zero such as "0".
  if (end == text.c_str()) return std::nullopt;
  return value;
}

void expect_same_key(const std::string& text) {
  const auto expected = strtod_key(text);
  const auto fast = parse_key(text);
  const auto plain = parse_key_plain(text);
  // These checks come before the values are dereferenced below. A failed ASSERT returns from this
  // helper alone, so the caller's loop goes on to its next text.
  ASSERT_EQ(fast.has_value(), expected.has_value()) << "'" << text << "'";
  ASSERT_EQ(plain.has_value(), expected.has_value()) << "'" << text << "'";
  if (!expected) return;
  // Bit for bit: the sign of zero and NaN payloads included.
  std::uint64_t e = 0, f = 0, p = 0;
  // Comparing with == would not do: NaN differs from itself, and -0 equals 0.
  std::memcpy(&e, &*expected, 8);
  std::memcpy(&f, &*fast, 8);
  std::memcpy(&p, &*plain, 8);
  EXPECT_EQ(f, e) << "'" << text << "'";
  EXPECT_EQ(p, e) << "'" << text << "'";
}

// Many texts are numbers only in part, and the longest valid start counts: "1e+" gives 1, "0x"
// gives 0 and "infinit" gives infinity. Others test rounding: 9007199254740993 is 2^53 + 1,
// halfway between two doubles, and goes to the even one, 9007199254740992.
TEST(ParseKey, AgreesWithStrtodOnEdgeShapes) {
  const char* texts[] = {"2",
                         "-2",
                         "2.5e3",
                         "5kg",
                         "1e",
                         "1e+",
                         "1e-x",
                         ".5",
                         "-.5",
                         ".",
                         "-",
                         "+",
                         "+7",
                         "-0",
                         "0",
                         "0x1p3",
                         "0X1P-2",
                         "-0x10",
                         "0x",
                         "0xg",
                         "inf",
                         "-inf",
                         "Infinity",
                         "infinit",
                         "nan",
                         "-nan",
                         "nan(123)",
                         "NaN(x)",
                         " 5",
                         "\t-3",
                         "\v\f\r8",
                         "1e400",
                         "-1e400",
                         "1e-400",
                         "4.9e-324",
                         "2.2250738585072011e-308",
                         "1.7976931348623157e308",
                         "1.7976931348623159e308",
                         "00012",
                         "1..2",
                         "1.2.3",
                         "3-4",
                         "1e5e6",
                         "abc",
                         "",
                         "e5",
                         "1,5",
                         "12345678901234567890123456789012345678901234567890",
                         "0.1000000000000000055511151231257827021181583404541015625",
                         "9007199254740993",
                         "-.e1",
                         "1.e2",
                         "1_000"};
  for (const char* t : texts) expect_same_key(t);
}

TEST(ParseKey, AgreesWithStrtodOnRandomTexts) {
  std::mt19937_64 random(20240611);
  // Characters of decimals, hex floats, inf and nan, so that random strings often come close to a
  // valid number. There is no zero byte, at which strtod would stop while the parsers receive the
  // whole string.
  const std::string alphabet = "0123456789.eE+-xXpPaAfFinINtyT \t";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) text.push_back(alphabet[random() % alphabet.size()]);
    expect_same_key(text);
  }
  for (int i = 0; i < 200000; ++i) {
    // Well-formed decimals of every size, the common shape of a key.
    double value = 0;
    // Random bits spread the exponents over the whole range of a double, where random values would
    // crowd near the top. About one pattern in 2048 is an infinity or NaN and is printed as such.
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, 8);
    char text[64];
    // 17 significant digits identify a double exactly, while 6 give the short texts that are
    // common in tables.
    std::snprintf(text, sizeof text, i % 2 ? "%.17g" : "%.6g", value);
    expect_same_key(text);
  }
}

// Only lines after the header's count; the header's line number becomes
// known at some block, and the blocks before it hold no data line.
TEST(DataLineReach, SameInBlocksOfAnySize) {
  struct Case {
    std::string text;
    std::int64_t header_line;
    std::uint64_t longest;
    bool has_words;
  };
  // The longest length leaves out the newline and the header line, however long that is. White
  // space counts towards length but not as words: " \t " gives 3 and no words. A last line without
  // a newline counts too.
  const Case cases[] = {{"", 1, 0, false},
                        {"2", 1, 0, false},
                        {"2 a long header\n", 1, 0, false},
                        {"2 a long header\n\n \t \n", 1, 3, false},
                        {"\n\n2 header\nab\nabcd\na", 3, 4, true},
                        {"1\nabcde\nab\n", 1, 5, true},
                        {"1\n\v\f\r\n", 1, 3, false},
                        {"1\na\n" + std::string(70000, 'x') + "\nb", 1, 70000, true},
                        {"1\nx\ty \n\n  z", 1, 4, true}};
  for (const Case& c : cases) {
    // The header's line is first given with the block holding its end.
    std::size_t header_end = 0;
    for (std::int64_t line = 1; line < c.header_line; ++line)
      header_end = c.text.find('\n', header_end) + 1;
    // A header word that ends the text has no character after it; the search then gives npos,
    // which min brings down to the text's size.
    header_end = std::min(c.text.find_first_of(" \n", header_end), c.text.size());
    // Block sizes run 1 to 8, then 1005, 2002 and so on, up to one more than the text. Empty text
    // gets a single round without any feed, which checks the initial state.
    for (std::size_t block = 1; block <= c.text.size() + 1; block += block < 8 ? 1 : 997) {
      DataLineReach reach;
      for (std::size_t at = 0; at < c.text.size(); at += block) {
        // True once the block reaches the character after the header word. With header_end 3 and
        // blocks of 2, the first block passes 0, meaning not known yet, and the second passes the
        // line number.
        const bool header_known = at + block > header_end;
        reach.feed(std::string_view(c.text).substr(at, block), header_known ? c.header_line : 0);
      }
      EXPECT_EQ(reach.longest(), c.longest) << c.text.substr(0, 20) << " in blocks of " << block;
      EXPECT_EQ(reach.has_words(), c.has_words)
          << c.text.substr(0, 20) << " in blocks of " << block;
    }
  }
}

TEST(FieldReach, HalfTheLengthPlusOne) {
  // "a b c" holds 3 fields in 5 characters; 4 characters are needed for 3.
  EXPECT_EQ(line_length_for_field(0), 0u);
  // Field n needs 2 * (n - 1) characters, so 3 gives 4. Fields 0 and 1 both need none, and 0 must
  // not wrap around in the unsigned subtraction.
  EXPECT_EQ(line_length_for_field(1), 0u);
  EXPECT_EQ(line_length_for_field(3), 4u);
  EXPECT_EQ(line_length_for_field(999999999999999), 1999999999999996u);
  EXPECT_EQ(field_number("007"), 7u);
  EXPECT_EQ(field_number("999999999999999"), 999999999999999u);
}

TEST(LineText, BlankMeansWhiteSpaceOnly) {
  EXPECT_TRUE(is_blank_line(""));
  EXPECT_TRUE(is_blank_line(" \t\r\v\f"));
  EXPECT_FALSE(is_blank_line(" x "));
  // A zero byte is not white space. The string is built by count because the literal "\0" would
  // arrive as an empty, and therefore blank, text.
  EXPECT_FALSE(is_blank_line(std::string(1, '\0')));
  EXPECT_EQ(without_newline("a b\n"), "a b");
  EXPECT_EQ(without_newline("a b"), "a b");
  // Control bytes and bytes above ASCII become \x and two hex digits, while backslash and double
  // quote get a backslash in front.
  EXPECT_EQ(excerpt("a\tb\\\"\xe9"), "a\\x09b\\\\\\\"\\xe9");
  EXPECT_EQ(excerpt(std::string(100, 'y')), std::string(excerpt_limit, 'y') + "...");
}

}  // namespace
}  // namespace vof::keyorder
