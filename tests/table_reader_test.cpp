#include "common/table_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/number_scanner.h"
#include "common/table_reader_blocks.h"
#include "common/tool_error.h"
#include "common/white_space.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/float_bits.h"
#include "tests/support/printed_numbers.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

namespace fs = std::filesystem;

using test_support::bits_of;
using test_support::FifoWriter;
using test_support::ScratchDir;

// Everything a reading gave: the values of the delivered rows, and its end.
struct Reading {
  std::vector<std::uint64_t> value_bits;
  TableEnd end;
};

// Collects the rows, checking that every delivery holds whole rows.
RowSink collecting(std::vector<std::uint64_t>& out, int columns) {
  return [&out, columns](std::span<const double> values) {
    EXPECT_FALSE(values.empty());
    EXPECT_EQ(values.size() % static_cast<std::size_t>(columns), 0u);
    for (const double v : values) out.push_back(bits_of(v));
  };
}

Reading read_fast(const std::string& path, int columns, int threads, std::size_t block) {
  InputFile file(path);
  Reading r;
  r.end = read_numeric_table(file, columns, threads, collecting(r.value_bits, columns), block);
  return r;
}

// Room that was never written: a NaN pattern that no parse gives.
constexpr std::uint64_t unwritten_bits = 0x7ff4deadbeef0001;

// How read_into's room grows: moving its rows as a vector does, or keeping
// rows in place up to a count (RowBuffer::fixed_rows), then called from the
// placing threads too.
struct RoomKind {
  std::size_t fixed_rows = 0;  // 0: the rows may move
  std::size_t reserved_rows = 0;
  // The caller packs the rows itself (RowBuffer::pack): here into the same
  // layout, each row packed once, before it is reported.
  bool packed = false;
};

// Reads into rows `stride` doubles apart, checking that the room only
// grows, by at most one partial row beyond the counted ones, that each
// counted row's padding is zero, that every counted row, and no other,
// is reported as placed once, its values written by then, and that a buffer
// that keeps its rows in place is never asked to move them. `grown_beside`,
// if given, is set when the room was grown by a thread other than the
// caller's.
Reading read_into(const std::string& path, int columns, int threads, std::size_t block,
                  std::size_t stride, RoomKind kind = {}, bool* grown_beside = nullptr) {
  InputFile file(path);
  std::vector<double> table;
  table.reserve(kind.reserved_rows * stride);
  const double* const reserved = table.data();
  std::size_t asked = 0;
  const auto width = static_cast<std::size_t>(columns);
  std::mutex reported_mutex;
  std::vector<int> times_reported;
  std::vector<int> times_packed;
  const std::thread::id caller = std::this_thread::get_id();
  RowBuffer room{stride,
                 [&](std::size_t rows) {
                   const std::lock_guard lock(reported_mutex);
                   EXPECT_GT(rows, asked);
                   asked = rows;
                   if (grown_beside && std::this_thread::get_id() != caller) {
                     *grown_beside = true;
                   }
                   table.resize(rows * stride, std::bit_cast<double>(unwritten_bits));
                   times_reported.resize(rows, 0);
                   times_packed.resize(rows, 0);
                   if (rows <= kind.fixed_rows) {
                     EXPECT_EQ(table.data(), reserved);
                   }
                   return table.data();
                 },
                 [&](std::size_t first_row, std::size_t end_row) {
                   const std::lock_guard lock(reported_mutex);
                   bool written = true;
                   for (std::size_t i = first_row * stride; i < end_row * stride; ++i) {
                     written &= i % stride >= width || bits_of(table[i]) != unwritten_bits;
                   }
                   EXPECT_TRUE(written) << "rows from " << first_row;
                   ASSERT_LE(end_row, times_reported.size());
                   for (std::size_t row = first_row; row < end_row; ++row) ++times_reported[row];
                 },
                 kind.fixed_rows};
  if (kind.packed) {
    room.pack = [&](const double* values, std::size_t first_row, std::size_t rows) {
      const std::lock_guard lock(reported_mutex);
      ASSERT_LE(first_row + rows, times_packed.size());
      for (std::size_t row = first_row; row < first_row + rows; ++row) {
        EXPECT_EQ(times_reported[row], 0) << "row " << row << " reported before it was packed";
        ++times_packed[row];
        double* to = table.data() + row * stride;
        std::copy_n(values + (row - first_row) * width, width, to);
        std::fill(to + width, to + stride, 0.0);
      }
    };
  }
  Reading r;
  r.end = read_numeric_table_into(file, columns, threads, room, block);
  const auto rows = static_cast<std::size_t>(r.end.rows);
  EXPECT_GE(asked, rows);
  EXPECT_LE(asked, rows + 1);
  for (std::size_t row = 0; row < times_reported.size(); ++row) {
    EXPECT_EQ(times_reported[row], row < rows ? 1 : 0) << "row " << row << " reported";
    if (kind.packed) {
      EXPECT_EQ(times_packed[row], row < rows ? 1 : 0) << "row " << row << " packed";
    }
  }
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t c = 0; c < stride; ++c) {
      const std::uint64_t bits = bits_of(table[row * stride + c]);
      if (c < width) {
        r.value_bits.push_back(bits);
      } else {
        EXPECT_EQ(bits, 0u) << "padding of row " << row;
      }
    }
  }
  return r;
}

// The fast reader on a pipe that a writer fills with `text`: the path that
// reads into blocks, where a regular file is mapped instead.
Reading read_fast_from_pipe(const ScratchDir& dir, const std::string& text, int columns,
                            int threads, std::size_t block) {
  const FifoWriter writer(dir.path() / "pipe", text);
  InputFile file((dir.path() / "pipe").string());
  Reading r;
  r.end = read_numeric_table(file, columns, threads, collecting(r.value_bits, columns), block);
  return r;
}

Reading read_plain(const std::string& path, int columns) {
  InputFile file(path);
  Reading r;
  r.end = read_numeric_table_plain(file, columns, collecting(r.value_bits, columns));
  return r;
}

// The reading rule performed with the C library: "%lf " reads, `columns` to
// a row, ending at the first read that does not convert. The line and the
// excerpt are taken from the text where that read began.
Reading read_with_library(const std::string& path, std::string_view text, int columns) {
  Reading r;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) throw std::runtime_error("fopen failed");
  std::vector<double> row(static_cast<std::size_t>(columns));
  for (;;) {
    int status = 1;
    long before = 0;
    for (double& v : row) {
      before = std::ftell(f);
      status = std::fscanf(f, "%lf ", &v);
      if (status != 1) break;
    }
    if (status != 1) {
      if (status == 0) {
        std::size_t at = static_cast<std::size_t>(before);
        while (at < text.size() && is_white_space(text[at])) ++at;
        r.end.on_text = true;
        r.end.line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
        std::size_t stop = at;
        while (stop < text.size() && stop - at < 40 && !is_white_space(text[stop])) ++stop;
        r.end.excerpt = std::string(text.substr(at, stop - at));
      }
      break;
    }
    ++r.end.rows;
    for (const double v : row) r.value_bits.push_back(bits_of(v));
  }
  std::fclose(f);
  return r;
}

void expect_same(const Reading& got, const Reading& expected, const std::string& what) {
  EXPECT_EQ(got.end.rows, expected.end.rows) << what;
  EXPECT_EQ(got.end.on_text, expected.end.on_text) << what;
  EXPECT_EQ(got.end.line, expected.end.line) << what;
  EXPECT_EQ(got.end.excerpt, expected.end.excerpt) << what;
  EXPECT_EQ(got.value_bits.size(), expected.value_bits.size()) << what;
  EXPECT_TRUE(got.value_bits == expected.value_bits) << what;
}

// Reads `text` with the library, the plain reader and the fast reader at
// several thread counts and block sizes (tiny ones split tokens at every
// possible place), and expects the same rows and the same end from all.
void expect_all_readers_agree(const std::string& text, int columns,
                              std::vector<std::size_t> blocks = {1, 2, 3, 5, 8, 13, 64, 1000,
                                                                 default_table_block_bytes}) {
  ScratchDir dir;
  const std::string path = dir.write("input", text).string();
  const Reading expected = read_with_library(path, text, columns);
  expect_same(read_plain(path, columns), expected, "plain");
  const auto width = static_cast<std::size_t>(columns);
  const std::size_t strides[] = {width, width + 1, width + 3};
  std::size_t reading = 0;
  for (const int threads : {1, 2, 15}) {
    for (const std::size_t block : blocks) {
      const std::string what =
          "threads " + std::to_string(threads) + ", block " + std::to_string(block);
      expect_same(read_fast(path, columns, threads, block), expected, what);
      const std::size_t stride = strides[reading++ % std::size(strides)];
      expect_same(read_into(path, columns, threads, block, stride), expected,
                  what + ", into rows of " + std::to_string(stride));
      // (Blocks of a byte or two cost a pipe a thread start per byte.)
      if (threads == 2 && block >= 3) {
        expect_same(read_fast_from_pipe(dir, text, columns, threads, block), expected,
                    what + ", from a pipe");
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

struct TableCase {
  const char* name;
  std::string text;
  int columns;
  std::int64_t rows;
  bool on_text;
};

const std::vector<TableCase>& table_cases() {
  static const std::vector<TableCase> cases = {
      {"empty file", "", 9, 0, false},
      {"only white space", " \n\t\r\n\v\f  ", 9, 0, false},
      {"nineteen values, nine columns", "1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 9\n19\n", 9, 2, false},
      {"eleven values, five columns", "1 2 3 4 5 6 7 8 9 10 11", 5, 2, false},
      {"one row over many lines", "1\n2\n3\n4\n5\n", 5, 1, false},
      {"no line break at the end", "1 2 3 4 5", 5, 1, false},
      {"CRLF line ends", "1 2 3 4 5\r\n6 7 8 9 10\r\n11 12\r\n", 5, 2, false},
      {"column titles", "x y z u v\n1 2 3 4 5\n", 5, 0, true},
      {"text after two rows", "1 2\n3 4\n5\nabc\n7 8\n", 2, 2, true},
      {"lone minus inside a row", "1 2 3\n4 - 5 6\n", 3, 1, true},
      {"lone plus at the end", "1 2 3 +", 3, 1, true},
      {"lone dot", "1 2 . 3 4", 2, 1, true},
      {"unfinished infinity", "1 2 infin 4", 2, 1, true},
      {"dangling exponents read", "1e 2e+ 0x1p 3E-", 2, 2, false},
      {"nan with parentheses", "nan(1) 2", 2, 0, true},
      {"number glued to text", "1 2 3 12abc", 2, 2, true},
      {"minus glued", "5-3 4 1", 2, 2, false},
      {"specials", "inf -INFINITY nan -nan 0x1.8p3 1e500 -1e-400 +7", 4, 2, false},
      {"NUL byte", std::string("1 2 3\0 4", 8), 2, 1, true},
      {"NUL between rows", std::string("1 2\n\0\n", 6), 2, 1, true},
      {"binary junk", "1 2 \x80\xff\x01\x7f junk", 2, 1, true},
      {"long token", "1 " + std::string(300, '7') + " 3 4", 2, 2, false},
      {"long junk", "1 2 " + std::string(100, 'q') + " 3 4", 2, 1, true},
      {"leading white space of all kinds", "\v\f\r\t\n 1 2", 2, 1, false},
  };
  return cases;
}

TEST(TableReader, CasesEndAsTheReadingRuleSays) {
  for (const TableCase& c : table_cases()) {
    ScratchDir dir;
    const std::string path = dir.write("input", c.text).string();
    const auto stride = static_cast<std::size_t>(c.columns) + 1;
    for (const Reading& r : {read_plain(path, c.columns), read_fast(path, c.columns, 4, 3),
                             read_into(path, c.columns, 4, 3, stride)}) {
      EXPECT_EQ(r.end.rows, c.rows) << c.name;
      EXPECT_EQ(r.end.on_text, c.on_text) << c.name;
      EXPECT_EQ(r.value_bits.size(), static_cast<std::size_t>(c.rows * c.columns)) << c.name;
    }
  }
}

TEST(TableReader, CasesReadAsTheLibraryReadsThem) {
  for (const TableCase& c : table_cases()) {
    SCOPED_TRACE(c.name);
    expect_all_readers_agree(c.text, c.columns);
    if (HasFailure()) return;
  }
}

TEST(TableReader, TextEndGivesRowLineAndExcerpt) {
  ScratchDir dir;
  const std::string path = dir.write("input", "1 2\n3 4\n5\nabc def\n").string();
  for (const Reading& r :
       {read_plain(path, 2), read_fast(path, 2, 3, 2), read_into(path, 2, 3, 2, 10)}) {
    EXPECT_EQ(r.end.rows, 2);
    EXPECT_TRUE(r.end.on_text);
    EXPECT_EQ(r.end.line, 4);
    EXPECT_EQ(r.end.excerpt, "abc");
    EXPECT_EQ(describe_text_end("input", r.end),
              "input: reading stopped at row 3 (line 4): \"abc\" is not a number");
  }
}

TEST(TableReader, ExcerptIsCutAtFortyBytesAndShownSafely) {
  TableEnd end;
  end.rows = 0;
  end.on_text = true;
  end.line = 1;
  end.excerpt = std::string("a\0\x80\"\\", 5);
  EXPECT_EQ(describe_text_end("ensemble", end),
            "ensemble: reading stopped at row 1 (line 1): \"a\\x00\\x80\\\"\\\\\" is not a number");

  ScratchDir dir;
  const std::string junk(100, 'z');
  const std::string path = dir.write("input", "1\n\n" + junk).string();
  const Reading r = read_fast(path, 1, 2, 7);
  EXPECT_EQ(r.end.rows, 1);
  EXPECT_EQ(r.end.line, 3);
  EXPECT_EQ(r.end.excerpt, junk.substr(0, 40));
}

// Random tables: numbers in many printed shapes, white space of every kind,
// rows that run over lines, and sometimes a bad token or a partial last row.
std::string random_table(std::mt19937_64& random, std::size_t values, bool with_ending) {
  static const std::vector<std::string> spaces = {" ",  "\n",   "\t", "\r\n",
                                                  "  ", " \n ", "\v", "\f"};
  static const char* const endings[] = {"abc", "-",    "+",  ".",   "infin", "nan(",
                                        "x",   "\x01", "e5", "--1", "-.e1",  "0x"};
  std::string text = test_support::printed_numbers(random, values, spaces);
  if (with_ending) {
    text += endings[random() % std::size(endings)];
    if (random() % 2) text += " 1 2 3 4 5 6 7 8 9\n";
  }
  return text;
}

TEST(TableReader, RandomTablesReadAsTheLibraryReadsThem) {
  std::mt19937_64 random(314159);
  for (int round = 0; round < 30; ++round) {
    const int columns = 1 + static_cast<int>(random() % 9);
    const std::size_t values = random() % 400;
    const std::string text = random_table(random, values, round % 2 == 1);
    SCOPED_TRACE("round " + std::to_string(round));
    expect_all_readers_agree(text, columns);
    if (HasFailure()) return;
  }
}

TEST(TableReader, LargeTablesSplitIntoManyPiecesReadTheSame) {
  // Big enough for many parallel pieces per block, with blocks that end
  // inside tokens, and an ending on text far into the file.
  std::mt19937_64 random(2718);
  for (const bool with_ending : {false, true}) {
    const std::string text = random_table(random, 250000, with_ending);
    SCOPED_TRACE(with_ending ? "with ending" : "to the end of the file");
    expect_all_readers_agree(text, 9, {(1u << 20) + 7, 3u << 20, default_table_block_bytes});
  }
}

// A file whose text ends at or near the end of a page: the tokens at the
// end are read against the zeros after the mapped file, not past it.
TEST(TableReader, TextEndingAtAPageEdgeReadsAsTheLibraryReadsIt) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const char* const endings[] = {"12345678", "-1.5e-3", "1e", "nan", "infinit", "0x1p", "7 "};
  for (const char* ending : endings) {
    for (const std::size_t size : {page, page - 1, page + 1, 2 * page}) {
      const std::string last(ending);
      std::string text;
      while (text.size() + last.size() + 2 < size) text += "1 ";
      text += std::string(size - last.size() - text.size(), ' ');
      text += last;
      ASSERT_EQ(text.size(), size);
      SCOPED_TRACE(last + " ending at " + std::to_string(size));
      expect_all_readers_agree(text, 1, {7, 4096, default_table_block_bytes});
      if (HasFailure()) return;
    }
  }
}

TEST(TableReader, TokensLongerThanABlockAreReadWhole) {
  const std::string digits(5000, '3');
  const std::string text = "1 " + digits + "\n-" + digits + "e-5000 " + digits + "x";
  expect_all_readers_agree(text, 1, {1, 16, 100});
  expect_all_readers_agree(std::string(3000, 'a'), 3, {1, 16});
}

TEST(TableReader, BinaryJunkEndsTheReadingSafely) {
  std::mt19937_64 random(5);
  for (int round = 0; round < 20; ++round) {
    std::string text = random_table(random, random() % 50, false);
    const std::size_t junk = 1 + random() % 200;
    for (std::size_t i = 0; i < junk; ++i) text += static_cast<char>(random() & 0xff);
    SCOPED_TRACE("round " + std::to_string(round));
    expect_all_readers_agree(text, 1 + static_cast<int>(random() % 5), {1, 7, 64, 4096});
    if (HasFailure()) return;
  }
}

TEST(TableReader, RejectsATableWithoutColumns) {
  ScratchDir dir;
  InputFile file(dir.write("input", "1 2").string());
  EXPECT_THROW(read_numeric_table(file, 0, 1, [](std::span<const double>) {}),
               std::invalid_argument);
}

TEST(TableReader, RejectsRowsNarrowerThanTheColumns) {
  ScratchDir dir;
  InputFile file(dir.write("input", "1 2").string());
  const RowBuffer room{2, [](std::size_t) -> double* { return nullptr; }};
  EXPECT_THROW(read_numeric_table_into(file, 3, 1, room), std::invalid_argument);
}

// The same piece of successive blocks differs by a line or so in length; a
// buffer taken afresh each time would be new memory to fault in for half the
// blocks of a large table.
TEST(TableReader, APieceKeepsItsBufferForAPieceALittleLonger) {
  table_blocks::ParsedPiece piece;
  const double* first = piece.buffer_for_text(262144);
  EXPECT_EQ(piece.buffer_for_text(262144 + 200), first);
  EXPECT_EQ(piece.buffer_for_text(1000), first);
  // Room for the values of the longer text, (bytes + 1) / 2 of them.
  EXPECT_GE(piece.capacity, (262144u + 200u + 1) / 2);
}

// Rows straddling pieces and blocks in every way: many threads, blocks of
// a few tokens, rows of up to a dozen values, ending at the end of the
// file, at text, and at NUL bytes.
TEST(TableReader, RowsPlacedInPlaceMatchThePlainReading) {
  std::mt19937_64 random(8128);
  for (int round = 0; round < 12; ++round) {
    const int columns = 1 + static_cast<int>(random() % 12);
    // The first rounds are long enough for blocks parsed and placed by
    // several threads at once, in several pieces each.
    const bool threaded = round < 4;
    const std::size_t values = threaded ? 40000 + random() % 5000 : 2000 + random() % 2000;
    std::string text = random_table(random, values, round % 3 == 1);
    if (round % 3 == 2) text += std::string("7 8\0 9 10", 9);
    ScratchDir dir;
    const std::string path = dir.write("input", text).string();
    const Reading expected = read_plain(path, columns);
    const std::size_t rows = static_cast<std::size_t>(expected.end.rows);
    // A room that moves its rows; one that keeps all it can be asked for in
    // place; and one that keeps only the rows the file holds, so that the
    // last blocks, whose text could hold more, are planned instead.
    // Each also with rows that the caller packs, gathered first where they
    // straddle pieces.
    const RoomKind kinds[] = {
        {},           {text.size() + 16, text.size() + 16},       {rows + 1, rows + 2},
        {0, 0, true}, {text.size() + 16, text.size() + 16, true}, {rows + 1, rows + 2, true}};
    for (const int threads : {1, 2, 15}) {
      const std::vector<std::size_t> blocks =
          threaded ? std::vector<std::size_t>{(64u << 10) + 13, 300001}
                   : std::vector<std::size_t>{61, 997, 8191};
      for (const std::size_t block : blocks) {
        for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
          const auto stride = static_cast<std::size_t>(columns) + round % 2;
          expect_same(read_into(path, columns, threads, block, stride, kinds[kind]), expected,
                      "round " + std::to_string(round) + ", threads " + std::to_string(threads) +
                          ", block " + std::to_string(block) + ", room " + std::to_string(kind));
        }
      }
    }
    if (HasFailure()) return;
  }
}

// A room that keeps its rows in place has its blocks after the first placed
// as they are parsed, growing it from the placing threads: the same rows as
// the plain reading; and a room that refuses to grow (as a table over its
// row limit does) ends the reading with its error, from whichever thread
// asked, without leaving a thread waiting.
TEST(TableReader, RowsPlacedAsTheyAreParsedMatchThePlainReading) {
  std::mt19937_64 random(496);
  // To the end of the file, and to text that does not convert in the middle
  // of a block, with pieces of it parsed after it.
  const std::string text = random_table(random, 400000, true);
  const std::string stopped = random_table(random, 300000, false) + " 5x " + text;
  ScratchDir dir;
  for (const std::string* t : {&text, &stopped}) {
    const std::string path = dir.write("input", *t).string();
    for (const int columns : {1, 9}) {
      const Reading expected = read_plain(path, columns);
      for (const int threads : {2, 8}) {
        bool grown_beside = false;
        const RoomKind kind{t->size() + 16, t->size() + 16};
        // Blocks of sixteen pieces, the most that pieces of 64 KiB give.
        expect_same(
            read_into(path, columns, threads, (1u << 20) + 13, columns + 1, kind, &grown_beside),
            expected, "columns " + std::to_string(columns));
        EXPECT_TRUE(grown_beside) << "no block was placed as it was parsed";
      }
    }
  }
  const std::string path = dir.write("input", text).string();
  for (const int threads : {2, 8}) {
    InputFile file(path);
    std::vector<double> table(text.size() + 16);
    const RowBuffer room{1,
                         [&](std::size_t rows) -> double* {
                           if (rows > 250000) throw std::runtime_error("too many rows");
                           return table.data();
                         },
                         {},
                         table.size()};
    EXPECT_THROW(read_numeric_table_into(file, 1, threads, room, 1u << 20), std::runtime_error);
  }
}

// The numbers on the first line, which the programs hold against the row
// width: every reader counts them the same, from a mapping or a pipe, and
// only a first line of numbers alone, short enough to look at, is counted.
TEST(TableReader, EveryReaderCountsTheNumbersOnTheFirstLine) {
  const std::string long_line(first_line_bytes + 10, ' ');
  const struct {
    const char* name;
    std::string text;
    std::int64_t numbers;
  } cases[] = {
      {"five numbers", "1 2 3 4 5\n6 7 8 9 10\n", 5},
      {"no line break", "1 2 3", 3},
      {"CRLF", "1 2\r\n3 4\r\n", 2},
      {"empty file", "", 0},
      {"blank first line", " \t\n1 2 3\n", 0},
      {"header", "x y z\n1 2 3\n", -1},
      {"text after numbers", "1 2 abc\n3\n", -1},
      {"too long to look at", "1" + long_line + "2\n3\n", -1},
      {"long but short enough", "1" + long_line.substr(20) + "2\n3\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.write("input", c.text).string();
    EXPECT_EQ(numbers_on_first_line(c.text), c.numbers);
    EXPECT_EQ(read_plain(path, 3).end.first_line_numbers, c.numbers);
    for (const int threads : {1, 4}) {
      const std::size_t block = table_block_bytes(threads);
      EXPECT_EQ(read_fast(path, 3, threads, block).end.first_line_numbers, c.numbers);
      EXPECT_EQ(read_into(path, 3, threads, block, 4).end.first_line_numbers, c.numbers);
      EXPECT_EQ(read_fast_from_pipe(dir, c.text, 3, threads, block).end.first_line_numbers,
                c.numbers);
    }
  }
}

// A caller that needs the rows twice reads the same open file a second
// time: the second reading gives the same rows and the same end, whether
// the first one mapped the file, read it (an empty file is never mapped)
// or was stopped part way by the caller's own read.
TEST(TableReader, ARegularFileReadsAgainTheSame) {
  std::mt19937_64 random(1618);
  const std::string cases[] = {random_table(random, 30000, false),
                               random_table(random, 30000, true), "", "1 2 3\n4 5 6 7\n"};
  for (const std::string& text : cases) {
    ScratchDir dir;
    const std::string path = dir.write("input", text).string();
    const Reading expected = read_plain(path, 3);
    for (const bool read_first : {false, true}) {
      InputFile file(path);
      if (read_first) {
        char some[5];
        (void)file.read_some(some);
      }
      for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0 || read_first) rewind_for_reading_again(file);
        Reading got;
        got.end = read_numeric_table(file, 3, 3, collecting(got.value_bits, 3), 4096);
        expect_same(got, expected,
                    "pass " + std::to_string(pass) + " of " + std::to_string(text.size()) +
                        " bytes" + (read_first ? ", after a read" : ""));
      }
    }
  }
}

TEST(TableReader, APipeCannotBeReadAgain) {
  ScratchDir dir;
  const std::string path = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
  {
    InputFile file(path);
    EXPECT_FALSE(can_read_again(file));
    EXPECT_THROW(rewind_for_reading_again(file), ToolError);
  }
  writer.join();
  InputFile regular(dir.write("input", "1").string());
  EXPECT_TRUE(can_read_again(regular));
}

// A pipe that a writer fills in small pieces: reads come back short, and
// the first rows must arrive before the writer has finished (the reader
// streams; it does not wait for the whole file).
TEST(TableReader, StreamsFromAPipeFilledInSmallPieces) {
  ScratchDir dir;
  const std::string path = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::mt19937_64 random(11);
  const std::string first = random_table(random, 20000, false);
  const std::string second = random_table(random, 20000, true);
  const std::string whole_path = dir.write("whole", first + second).string();
  const Reading expected = read_with_library(whole_path, first + second, 3);

  std::mutex mutex;
  std::condition_variable changed;
  bool rows_seen = false;
  bool rows_seen_before_second = false;
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    auto write_all = [fd](std::string_view text) {
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, std::min<std::size_t>(7, text.size() - at));
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
      }
    };
    write_all(first);
    {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return rows_seen; });
      rows_seen_before_second = rows_seen;
    }
    write_all(second);
    ::close(fd);
  });
  Reading got;
  {
    InputFile file(path);
    EXPECT_EQ(file.regular_size(), -1);
    auto collect = collecting(got.value_bits, 3);
    got.end = read_numeric_table(
        file, 3, 4,
        [&](std::span<const double> values) {
          collect(values);
          std::lock_guard lock(mutex);
          rows_seen = true;
          changed.notify_all();
        },
        4096);
  }
  writer.join();
  EXPECT_TRUE(rows_seen_before_second);
  expect_same(got, expected, "pipe");
}

TEST(InputFile, ReportsWhatCannotBeOpened) {
  ScratchDir dir;
  const std::string missing = (dir.path() / "input").string();
  try {
    InputFile file(missing);
    FAIL() << "opened a missing file";
  } catch (const ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open '" + missing + "': No such file or directory");
  }
  fs::create_directory(missing);
  try {
    InputFile file(missing);
    FAIL() << "opened a directory";
  } catch (const ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read '" + missing + "': Is a directory");
  }
}

TEST(InputFile, ReadsAFileAndKnowsItsSize) {
  ScratchDir dir;
  InputFile file(dir.write("input", "12345").string());
  EXPECT_EQ(file.regular_size(), 5);
  char buffer[8];
  EXPECT_EQ(file.read_some(buffer), 5u);
  EXPECT_EQ(std::string_view(buffer, 5), "12345");
  EXPECT_EQ(file.read_some(buffer), 0u);
  InputFile moved(std::move(file));
  EXPECT_EQ(moved.path(), (dir.path() / "input").string());
  EXPECT_EQ(InputFile("/dev/null").regular_size(), -1);
}

}  // namespace
}  // namespace vof
