#include "common/number_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/white_space.h"
#include "tests/support/float_bits.h"
#include "tests/support/printed_numbers.h"

namespace vof {
namespace {

using test_support::bits_of;
using test_support::printed_numbers;

// What one fscanf(f, "%lf ") did: its return value, the value it stored
// and where the stream stood afterwards.
struct Read {
  int status;  // 1, 0 or EOF
  std::uint64_t value_bits;
  long position;
};

// A temporary file holding `text`, read with the C library.
class LibraryStream {
 public:
  explicit LibraryStream(std::string_view text) : file_(std::tmpfile()) {
    if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
    std::rewind(file_);
  }
  ~LibraryStream() { std::fclose(file_); }
  LibraryStream(const LibraryStream&) = delete;
  LibraryStream& operator=(const LibraryStream&) = delete;

  Read read() {
    double v = 0.0;
    const int status = std::fscanf(file_, "%lf ", &v);
    return {status, status == 1 ? bits_of(v) : 0, std::ftell(file_)};
  }
  void seek(long position) { std::fseek(file_, position, SEEK_SET); }

 private:
  std::FILE* file_;
};

using Scanner = ScanResult (*)(const char*, const char*);

Read read_with_scanner(std::string_view text, std::size_t from, Scanner scan = scan_number) {
  const char* begin = text.data();
  const ScanResult r = scan(begin + from, begin + text.size());
  const int status = r.status == ScanStatus::converted      ? 1
                     : r.status == ScanStatus::end_of_input ? EOF
                                                            : 0;
  return {status, status == 1 ? bits_of(r.value) : 0, static_cast<long>(r.next - begin)};
}

std::string printable(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Reads `text` to its end both ways, one value at a time, and compares
// every read. A read that fails without consuming anything is followed by
// a step over one byte on both sides, so the whole text is visited.
// Returns the number of reads compared.
std::size_t expect_same_reads(std::string_view text) {
  LibraryStream library(text);
  std::size_t position = 0;
  std::size_t reads = 0;
  for (;;) {
    const Read expected = library.read();
    const Read got = read_with_scanner(text, position);
    ++reads;
    const std::size_t shown = std::min<std::size_t>(24, text.size() - position);
    const std::string context = printable(text.substr(position, shown));
    EXPECT_EQ(got.status, expected.status) << "at " << position << ": \"" << context << "\"";
    EXPECT_EQ(got.value_bits, expected.value_bits)
        << "at " << position << ": \"" << context << "\"";
    EXPECT_EQ(got.position, expected.position) << "at " << position << ": \"" << context << "\"";
    if (got.status != expected.status || got.position != expected.position) return reads;
    if (expected.status == EOF) return reads;
    position = static_cast<std::size_t>(expected.position);
    if (expected.status == 0 && position < text.size()) {
      const std::size_t before = position;
      const Read again = read_with_scanner(text, position);
      if (again.position == static_cast<long>(before)) {
        ++position;
        library.seek(static_cast<long>(position));
      }
    }
    if (position >= text.size()) {
      // One more read at the very end must report the end on both sides.
      const Read last_expected = library.read();
      const Read last_got = read_with_scanner(text, position);
      EXPECT_EQ(last_got.status, last_expected.status);
      return reads + 1;
    }
  }
}

struct Case {
  std::string_view text;
  ScanStatus status;
  double value;          // when converted (compared by bits, or as NaN)
  std::size_t consumed;  // where the next read begins
};

constexpr double inf = std::numeric_limits<double>::infinity();

// The near misses that decide where a table's reading stops.
const Case near_misses[] = {
    // Exponents of 19 and 20 digits: 2^63 and a count that wraps; the value
    // is the library's (0 and inf), with no overflow on the way.
    {"1e-9223372036854775808 ", ScanStatus::converted, 0.0, 23},
    {"2e99999999999999999999", ScanStatus::converted, inf, 22},
    {"1e x", ScanStatus::converted, 1.0, 3},  // the dangling exponent mark is consumed
    {"1e+", ScanStatus::converted, 1.0, 3},
    {"1e-\n7", ScanStatus::converted, 1.0, 4},
    {"0x1p", ScanStatus::converted, 1.0, 4},
    {"0x1.8p+1 ", ScanStatus::converted, 3.0, 9},
    {"0X1P-2", ScanStatus::converted, 0.25, 6},
    {"0x", ScanStatus::not_a_number, 0.0, 2},
    {"0xg", ScanStatus::not_a_number, 0.0, 2},
    {"0x.", ScanStatus::converted, 0.0, 3},
    {"00x1", ScanStatus::converted, 0.0, 2},
    {"nan(123)", ScanStatus::converted, NAN, 3},
    {"5-3", ScanStatus::converted, 5.0, 1},
    {"12abc", ScanStatus::converted, 12.0, 2},
    {"abc", ScanStatus::not_a_number, 0.0, 0},
    {"infinit", ScanStatus::not_a_number, 0.0, 7},
    {"infinit x", ScanStatus::not_a_number, 0.0, 8},  // the mismatch itself is taken
    {"inx", ScanStatus::not_a_number, 0.0, 3},
    {"infx", ScanStatus::converted, inf, 3},
    {"-Infinity  ", ScanStatus::converted, -inf, 11},
    {"-.e1", ScanStatus::not_a_number, 0.0, 2},
    {".", ScanStatus::not_a_number, 0.0, 1},
    {"-", ScanStatus::not_a_number, 0.0, 1},
    {"+ 1", ScanStatus::not_a_number, 0.0, 1},
    {"--5", ScanStatus::not_a_number, 0.0, 1},
    {"+5", ScanStatus::converted, 5.0, 2},
    {"e5", ScanStatus::not_a_number, 0.0, 0},
    {"1e5e3", ScanStatus::converted, 1e5, 3},
    {"1.2.3", ScanStatus::converted, 1.2, 3},
    {"4e+-5", ScanStatus::converted, 4.0, 3},
    {"1e500", ScanStatus::converted, inf, 5},
    {"-1e500", ScanStatus::converted, -inf, 6},
    {"1e-400", ScanStatus::converted, 0.0, 6},
    {"-1e-400", ScanStatus::converted, -0.0, 7},
    {"1e-310", ScanStatus::converted, 1e-310, 6},
    {"  \t\n\v\f\r", ScanStatus::end_of_input, 0.0, 7},
    {"", ScanStatus::end_of_input, 0.0, 0},
    {std::string_view("\0"
                      "1",
                      2),
     ScanStatus::not_a_number, 0.0, 0},
    {std::string_view("7\0", 2), ScanStatus::converted, 7.0, 1},
};

TEST(NumberScanner, NearMissesReadAsStated) {
  for (const Case& c : near_misses) {
    for (const Scanner scan : {scan_number, scan_number_plain}) {
      const ScanResult r = scan(c.text.data(), c.text.data() + c.text.size());
      const std::string shown = printable(c.text);
      EXPECT_EQ(r.status, c.status) << shown;
      EXPECT_EQ(static_cast<std::size_t>(r.next - c.text.data()), c.consumed) << shown;
      if (c.status == ScanStatus::converted) {
        if (std::isnan(c.value)) {
          EXPECT_TRUE(std::isnan(r.value)) << shown;
        } else {
          EXPECT_EQ(bits_of(r.value), bits_of(c.value)) << shown;
        }
      }
    }
  }
}

TEST(NumberScanner, NearMissesReadAsTheLibraryReadsThem) {
  for (const Case& c : near_misses) expect_same_reads(c.text);
}

TEST(NumberScanner, NanKeepsTheSignOfItsText) {
  for (std::string_view text : {"nan", "-nan", "+NaN", "-NAN(1)"}) {
    const ScanResult r = scan_number(text.data(), text.data() + text.size());
    ASSERT_EQ(r.status, ScanStatus::converted) << text;
    EXPECT_TRUE(std::isnan(r.value)) << text;
    EXPECT_EQ(std::signbit(r.value), text[0] == '-') << text;
  }
  expect_same_reads("nan -nan +NaN -NAN(1) nAn");
}

TEST(NumberScanner, StopsAtTheEndOfTheGivenText) {
  // The text continues in memory, but the scanner must not look past `end`.
  const std::string text = "123456789";
  const ScanResult r = scan_number(text.data(), text.data() + 4);
  ASSERT_EQ(r.status, ScanStatus::converted);
  EXPECT_EQ(r.value, 1234.0);
  EXPECT_EQ(r.next, text.data() + 4);
  const std::string word = "infinity";
  EXPECT_EQ(scan_number(word.data(), word.data() + 5).status, ScanStatus::not_a_number);
  const ScanResult three = scan_number(word.data(), word.data() + 3);
  EXPECT_EQ(three.status, ScanStatus::converted);
  EXPECT_EQ(three.value, inf);
}

// A soup of the pieces that numbers, near misses and junk are made of.
std::string token_soup(std::mt19937_64& random, std::size_t pieces) {
  static const std::vector<std::string> parts = {"0",
                                                 "1",
                                                 "7",
                                                 "9",
                                                 "00",
                                                 "123",
                                                 "4503599627370497",
                                                 "17976931348623157",
                                                 ".",
                                                 ".",
                                                 "e",
                                                 "E",
                                                 "e",
                                                 "-",
                                                 "+",
                                                 "-",
                                                 "+",
                                                 "x",
                                                 "X",
                                                 "0x",
                                                 "0X",
                                                 "p",
                                                 "P",
                                                 "a",
                                                 "b",
                                                 "c",
                                                 "d",
                                                 "f",
                                                 "A",
                                                 "F",
                                                 "inf",
                                                 "INF",
                                                 "iNf",
                                                 "infinity",
                                                 "INFINITY",
                                                 "infin",
                                                 "in",
                                                 "i",
                                                 "n",
                                                 "na",
                                                 "nan",
                                                 "NAN",
                                                 "nan(",
                                                 "(",
                                                 ")",
                                                 "(123)",
                                                 "g",
                                                 "z",
                                                 "t",
                                                 "y",
                                                 "q",
                                                 " ",
                                                 " ",
                                                 "\t",
                                                 "\n",
                                                 "\r\n",
                                                 "\v",
                                                 "\f",
                                                 std::string(1, '\0'),
                                                 "\x80",
                                                 "\xff",
                                                 "\x01",
                                                 "e308",
                                                 "e309",
                                                 "e-308",
                                                 "e-324",
                                                 "e-330",
                                                 "e400",
                                                 "p-1074",
                                                 "p1024",
                                                 "p-1080",
                                                 "5e-324",
                                                 "2.4703282292062328e-324",
                                                 "1.7976931348623158e308",
                                                 "99999999999999999999999",
                                                 "0.000000000000000000001"};
  std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += parts[pick(random)];
  return text;
}

TEST(NumberScanner, PrintedNumbersReadAsTheLibraryReadsThem) {
  std::mt19937_64 random(20240611);
  const std::string text = printed_numbers(random, 60000);
  EXPECT_GT(expect_same_reads(text), 60000u);
}

TEST(NumberScanner, TokenSoupsReadAsTheLibraryReadsThem) {
  std::mt19937_64 random(7);
  std::size_t reads = 0;
  for (int round = 0; round < 40; ++round) {
    reads += expect_same_reads(token_soup(random, 20000));
    if (HasFailure()) break;
  }
  EXPECT_GT(reads, 200000u);
}

// Decimal shapes around the limits of the one-pass conversion: 19 and 20
// significant digits, mantissas near 2^53, powers of ten near 10^22, leading
// and trailing zeros, and dangling exponent marks.
TEST(NumberScanner, CommonShapeLimitsReadAsTheLibraryReadsThem) {
  std::mt19937_64 random(53);
  std::string text =
      "9007199254740992 9007199254740993 9007199254740994 9007199254740995e-3 "
      "18014398509481985 1e22 1e23 3e-22 3e-23 9007199254740993e22 4.5e-22 "
      "0000000000000000000000000000123 0.000000000000000000000000000000001 -0 -0.0e5 +0e-9 "
      "1e99999999999 0e-99999999999 -1e-99999999999 123456789012345678901234567890e-10 "
      "1234567890123456789 12345678901234567890 1.234567890123456789e5 5.e3 5e 5e- .5e+ ";
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 100000; ++i) {
    const int length = 1 + static_cast<int>(random() % 24);
    const int dot = static_cast<int>(random() % (length + 2)) - 1;
    if (random() % 4 == 0) text += random() % 2 ? '-' : '+';
    for (int j = 0; j < length; ++j) {
      if (j == dot) text += '.';
      text += static_cast<char>('0' + (random() % 5 == 0 ? 0 : digit(random)));
    }
    if (random() % 2) {
      text += "eE"[random() % 2];
      const int e = static_cast<int>(random() % 61) - 30;
      if (random() % 8 != 0) text += std::to_string(e);
    }
    text += " \n"[random() % 2];
  }
  EXPECT_GT(expect_same_reads(text), 100000u);
}

TEST(NumberScanner, LongDigitStringsRoundAsTheLibraryRoundsThem) {
  // Halfway cases need every digit: 2^-1074 * (2k + 1) / 2 written out, and
  // strings of hundreds of digits around them.
  std::mt19937_64 random(99);
  std::string text;
  const char* halfway[] = {
      "2."
      "47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180"
      "81799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858"
      "39244910518443593180284993653615250031937045767824921936562366986365848075700158576926990370"
      "63119282795585513329278343384093519780155312465972635795746227664652728272200563740064854999"
      "77096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537"
      "45851666113422376667860416215968046191446729184030053005753084904876539171138659164623952491"
      "26236538818796362393732804238910186723484976682350898633885879256283027559956575244555072551"
      "89313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591"
      "327667236328125e-324",
      "0.500000000000000166533453693773481063544750213623046875",
      "9007199254740993",
      "9007199254740993.0000000000000000000000000000001",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126"};
  for (const char* h : halfway) {
    text += h;
    text += '\n';
  }
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 3000; ++i) {
    const int length = 1 + static_cast<int>(random() % 400);
    if (i % 2) text += '-';
    for (int j = 0; j < length; ++j) {
      text += static_cast<char>('0' + digit(random));
      if (j == length / 3 && i % 3 == 0) text += '.';
    }
    if (i % 5 == 0) text += "e-" + std::to_string(random() % 400);
    text += ' ';
  }
  EXPECT_GE(expect_same_reads(text), 3000u);
}

// scan_numbers runs over `text` placed in a buffer whose bytes after the
// end are `padding` (digits, dots and exponent marks there would lengthen a
// token that wrongly looked past the end). Each run is compared with the
// library's reads from the same place and with scan_numbers_plain; after a
// failed read both go on one byte further, so the whole text is visited.
// Returns the number of values compared.
std::size_t expect_same_runs(std::string_view text, char padding) {
  std::string buffer(text);
  buffer.append(scan_padding, padding);
  const char* begin = buffer.data();
  const char* end = begin + text.size();
  std::vector<double> fast(text.size() + 1);
  std::vector<double> plain(text.size() + 1);
  LibraryStream library(text);
  std::size_t values = 0;
  std::size_t position = 0;
  for (;;) {
    const ScanRun got = scan_numbers(begin + position, end, fast.data());
    const ScanRun reference = scan_numbers_plain(begin + position, end, plain.data());
    const std::string context =
        printable(text.substr(position, std::min<std::size_t>(24, text.size() - position)));
    EXPECT_EQ(got.count, reference.count) << "from " << position << ": \"" << context << "\"";
    EXPECT_EQ(got.status, reference.status) << "from " << position << ": \"" << context << "\"";
    EXPECT_EQ(got.next, reference.next) << "from " << position << ": \"" << context << "\"";
    long before = static_cast<long>(position);
    for (std::size_t i = 0; i < got.count; ++i) {
      const Read expected = library.read();
      EXPECT_EQ(expected.status, 1) << "value " << i << " from " << position;
      EXPECT_EQ(bits_of(fast[i]), expected.value_bits) << "value " << i << " from " << position;
      EXPECT_EQ(bits_of(fast[i]), bits_of(plain[i])) << "value " << i << " from " << position;
      if (::testing::Test::HasFailure()) return values;
      before = expected.position;
    }
    values += got.count;
    const Read stop = library.read();
    if (got.status == ScanStatus::end_of_input) {
      EXPECT_EQ(stop.status, EOF) << "from " << position;
      return values;
    }
    EXPECT_EQ(stop.status, 0) << "from " << position;
    const char* read_start = begin + before;
    while (read_start != end && is_white_space(*read_start)) ++read_start;
    EXPECT_EQ(got.next, read_start) << "from " << position;
    if (::testing::Test::HasFailure()) return values;
    position = static_cast<std::size_t>(got.next - begin) + 1;
    if (position > text.size()) return values;
    library.seek(static_cast<long>(position));
  }
}

// Text that ends in the middle of a number, with more digits in memory
// after the end.
std::vector<std::string> cut_texts(std::mt19937_64& random, const std::string& text, int count) {
  std::vector<std::string> cuts;
  for (int i = 0; i < count; ++i) cuts.push_back(text.substr(0, random() % (text.size() + 1)));
  return cuts;
}

TEST(NumberRuns, ReadAsTheLibraryReadsThemWhateverFollowsTheEnd) {
  std::mt19937_64 random(4711);
  std::vector<std::string> texts = {printed_numbers(random, 20000), token_soup(random, 20000)};
  for (const Case& c : near_misses) texts.emplace_back(c.text);
  for (const std::string& cut : cut_texts(random, printed_numbers(random, 40), 200)) {
    texts.push_back(cut);
  }
  std::size_t values = 0;
  for (const std::string& text : texts) {
    for (const char padding : {'7', '.', 'e', '-', ' ', '\0'}) {
      values += expect_same_runs(text, padding);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(values, 100000u);
}

// No value but one takes less than two bytes of text (a lone digit is the
// only value of one byte, and what may follow it at once, a sign or a word
// such as inf, makes a value of two bytes or more; only a word of three
// or more may come right before it), so (bytes + 1) / 2 values fit any
// text, the room the readers give each piece. The bound is met exactly by
// "1-1-1-1"; every text here is read by the library to count its values,
// and scan_numbers writes nothing past that room.
TEST(NumberRuns, EveryValueButOneTakesTwoBytesOrMore) {
  std::vector<std::string> texts = {"1-1-1-1",          "1+1",         "1inf1inf1", "nan1nan1",
                                    "1-5 1-5",          "0x1p1-1",     "1e1-1",     "1.1.1",
                                    "inf1-1-1",         "1 1 1 1",     "1",         "1-",
                                    "infinity1nan(1)1", "1-infinity-1"};
  const std::string alphabet = "0123456789+-.eExXpPinfatyINF() \n";
  std::mt19937_64 random(1729);
  for (int i = 0; i < 20000; ++i) {
    std::string text(1 + random() % 24, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  std::size_t at_bound = 0;
  for (const std::string& text : texts) {
    const std::size_t room = (text.size() + 1) / 2;
    LibraryStream library(text);
    std::size_t count = 0;
    while (library.read().status == 1) ++count;
    EXPECT_LE(count, room) << '"' << printable(text) << '"';
    at_bound += count == room;
    std::string buffer = text;
    buffer.append(scan_padding, '\0');
    constexpr double canary = -12345.0;
    std::vector<double> out(room + 8, canary);
    const ScanRun run = scan_numbers(buffer.data(), buffer.data() + text.size(), out.data());
    EXPECT_EQ(run.count, count) << '"' << printable(text) << '"';
    for (std::size_t k = room; k < out.size(); ++k) {
      EXPECT_EQ(bits_of(out[k]), bits_of(canary)) << '"' << printable(text) << '"';
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(at_bound, 100u);
}

// The short form's limits: 7 and 8 integer digits, 8, 15 and 16 fraction
// digits, 19 and 20 significant digits, exponents of 4 and 5 digits, powers
// of ten at and past 10^22, mantissas at and past 2^53, subnormal and
// overflowing results, zeros with any exponent.
TEST(NumberRuns, ShortFormLimitsReadAsTheLibraryReadsThem) {
  std::string text =
      "1234567 12345678 0.12345678 0.123456789 0.123456789012345 0.1234567890123456 "
      "1234567.123456789012 1234567.1234567890123 9007199254740992 9007199254740993 "
      "9.007199254740993 1e22 1e23 1e-22 1e-23 9e9999 9e10000 1e-9999 1e-10000 0e99999 "
      "-0e-99999 4.9e-324 2.4e-324 2.5e-324 1.7976931348623157e308 1.7976931348623159e308 "
      "-1.8e308 2.2250738585072011e-308 2.2250738585072014e-308 5. .5 -.5e1 +.5e+1 5.e-3 "
      "0.000000000000001 0.0000000000000001 00000001.5 0000000.5e-0022 1.5e-022 ";
  std::mt19937_64 random(22);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 60000; ++i) {
    const int integer = static_cast<int>(random() % 10);
    const int fraction = static_cast<int>(random() % 18);
    if (random() % 3 == 0) text += '-';
    for (int j = 0; j < integer; ++j) text += static_cast<char>('0' + digit(random));
    if (fraction > 0 || integer == 0) text += '.';
    for (int j = 0; j < fraction; ++j) text += static_cast<char>('0' + digit(random));
    if (integer == 0 && fraction == 0) text += '1';
    if (random() % 3 == 0) {
      text += 'e';
      const int e = static_cast<int>(random() % 80) - 40;
      text += std::to_string(e);
    }
    text += " \n"[random() % 2];
  }
  EXPECT_GT(expect_same_runs(text, '9'), 60000u);
}

// The one-digit shapes that printed tables hold most, "d", "d.", "d.f..f"
// with up to 16 fraction digits (the short path takes up to 14) and an
// exponent of 0 to 5 digits, each with
// every sign and followed by every kind of byte that can end it or go on
// with it: white space, a second dot or mark, a sign, a letter, NUL. The
// text is then cut at every place near its end, with more digits (and then
// marks) in memory after the cut.
TEST(NumberRuns, OneDigitShapesReadAsTheLibraryReadsThem) {
  std::mt19937_64 random(8);
  std::uniform_int_distribution<int> digit(0, 9);
  const std::string_view followers[] = {
      " ", "\t", "\n", "\r\n", ".", "e", "E5",
      "-", "+",  "x",  "0",    "5", ",", std::string_view("\0", 1)};
  const std::string_view exponents[] = {"",     "e",      "e-",    "e+",     "e0",
                                        "e-7",  "e+07",   "E22",   "e-22",   "e23",
                                        "e-23", "e-0030", "e9999", "e12345", "e-99999"};
  std::string text;
  for (int fraction = -1; fraction <= 16; ++fraction) {
    for (const std::string_view exponent : exponents) {
      for (const std::string_view sign : {"", "-", "+"}) {
        for (const std::string_view follower : followers) {
          text += sign;
          // Zeros too: a zero mantissa is zero with any exponent.
          text += static_cast<char>('0' + (random() % 4 == 0 ? 0 : digit(random)));
          if (fraction >= 0) text += '.';
          for (int j = 0; j < fraction; ++j) {
            text += static_cast<char>('0' + (random() % 4 == 0 ? 0 : digit(random)));
          }
          text += exponent;
          text += follower;
          text += ' ';
        }
      }
    }
  }
  std::size_t values = 0;
  for (const char padding : {'3', ' ', '.', 'e'}) values += expect_same_runs(text, padding);
  EXPECT_GT(values, 20000u);
  const std::string tail = text.substr(text.size() - 400);
  for (std::size_t cut = 0; cut <= tail.size(); ++cut) {
    for (const char padding : {'3', 'e'}) {
      expect_same_runs(std::string_view(tail).substr(0, cut), padding);
      if (HasFailure()) return;
    }
  }
}

// Numbers as shortest round-trip printing writes them, of random bit
// patterns and of values in the ranges tables hold.
TEST(NumberRuns, ShortestPrintedNumbersReadBackExactly) {
  std::mt19937_64 random(17);
  std::string text;
  char buffer[64];
  for (int i = 0; i < 100000; ++i) {
    double v;
    if (i % 2 == 0) {
      v = std::bit_cast<double>(random());
    } else {
      v = std::uniform_real_distribution<double>(-1.0, 1.0)(random) *
          std::pow(10.0, static_cast<int>(random() % 40) - 20);
    }
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    text.append(buffer, r.ptr);
    text += ' ';
  }
  EXPECT_GT(expect_same_runs(text, '5'), 90000u);
}

}  // namespace
}  // namespace vof
