#include "common/block_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/table_reader_plain.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/float_bits.h"
#include "tests/support/printed_numbers.h"
#include "tests/support/resident_pages.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

using test_support::bits_of;
using test_support::FifoWriter;
using test_support::resident_pages;
using test_support::ScratchDir;

constexpr int columns = 3;

// Threads for every core: the count at which the loop hands the calling
// thread's page-table work to the pool.
int every_core() { return std::max(2, static_cast<int>(std::thread::hardware_concurrency())); }

// The values and the end of the plain reading, the truth the loop is held to.
struct PlainReading {
  std::vector<std::uint64_t> value_bits;
  TableEnd end;
};

PlainReading read_plain(const std::string& path) {
  InputFile file(path);
  PlainReading r;
  r.end = read_numeric_table_plain(file, columns, [&](std::span<const double> values) {
    for (const double v : values) r.value_bits.push_back(bits_of(v));
  });
  return r;
}

// Takes the pieces in order, checking as it goes that they come one after
// another: consecutive indices, each starting where the one before ended,
// its first value after the values before, positions counted per block;
// and that nothing comes after a piece that stops. Throws where told to.
class OrderChecker : public PieceSink {
 public:
  std::string text;  // the pieces' bytes, in order
  std::vector<std::uint64_t> value_bits;
  bool stopped = false;
  std::size_t throw_in_take = static_cast<std::size_t>(-1);   // at this piece index
  std::size_t throw_in_parse = static_cast<std::size_t>(-1);  // at this piece index
  std::atomic<std::size_t> parses{0};

  void parsed(const TextPiece& piece) override {
    ++parses;
    if (piece.index == throw_in_parse) throw std::runtime_error("parse sink failed");
  }

  void take(const TextPiece& piece) override {
    EXPECT_FALSE(stopped) << "piece " << piece.index << " after the one that stopped";
    EXPECT_EQ(piece.index, next_index_);
    EXPECT_EQ(piece.offset, text.size());
    EXPECT_EQ(piece.first_value, value_bits.size());
    EXPECT_EQ(piece.position, piece.block == block_ ? position_ : 0);
    EXPECT_TRUE(piece.block == block_ || piece.block == block_ + 1);
    EXPECT_EQ(piece.before.data() + piece.before.size(), piece.text.data());
    if (piece.position == 0) {
      EXPECT_TRUE(piece.before.empty());
    }
    if (!piece.left_out) {
      EXPECT_EQ(piece.count, piece.values.size());
    }
    next_index_ = piece.index + 1;
    block_ = piece.block;
    position_ = piece.position + 1;
    text += piece.text;
    for (const double v : piece.values) value_bits.push_back(bits_of(v));
    stopped = piece.stops;
    if (piece.index == throw_in_take) throw std::runtime_error("take sink failed");
  }

  // The pieces taken.
  std::size_t taken() const { return next_index_; }

 private:
  std::size_t next_index_ = 0;
  std::size_t block_ = 0;
  std::size_t position_ = 0;
};

// Places every piece's values into one table by their first value,
// counting how often each value is written.
class Placer : public PieceSink {
 public:
  explicit Placer(bool stays) : stays_(stays) {}

  std::vector<std::uint64_t> value_bits;
  std::vector<std::atomic<int>> writes = std::vector<std::atomic<int>>(1 << 22);
  std::atomic<int> grown_in_place{0};
  std::atomic<std::size_t> room{0};  // grown on one thread while others place
  std::size_t placed_end = 0;        // the end block_placed reported last

  bool places() const override { return true; }
  void make_room(std::size_t values) override { grow(values); }
  bool room_stays(std::size_t values) const override {
    return stays_ && values <= value_bits.capacity();
  }
  void make_room_in_place(std::size_t values) override {
    const std::uint64_t* before = value_bits.data();
    grow(values);
    ++grown_in_place;
    EXPECT_EQ(value_bits.data(), before);
  }
  void place(const TextPiece& piece) override {
    ASSERT_LE(piece.first_value + piece.values.size(), room.load());
    for (std::size_t i = 0; i < piece.values.size(); ++i) {
      value_bits[piece.first_value + i] = bits_of(piece.values[i]);
      ++writes[piece.first_value + i];
    }
  }
  void block_placed(std::span<const std::size_t> first_values) override {
    ASSERT_FALSE(first_values.empty());
    EXPECT_EQ(first_values.front(), placed_end);
    for (std::size_t i = 1; i < first_values.size(); ++i) {
      EXPECT_LE(first_values[i - 1], first_values[i]);
    }
    placed_end = first_values.back();
  }

 private:
  void grow(std::size_t values) {
    const std::lock_guard lock(mutex_);
    if (values <= room.load()) return;
    if (stays_ && value_bits.capacity() == 0) value_bits.reserve(writes.size());
    value_bits.resize(values);
    room = values;
  }

  bool stays_;
  std::mutex mutex_;
};

std::string random_text(std::mt19937_64& random, std::size_t values) {
  return test_support::printed_numbers(random, values, {" ", "\n", "\t", "  ", "\r\n"});
}

void expect_plain_values(const std::vector<std::uint64_t>& got, const TableEnd& end,
                         const PlainReading& plain) {
  EXPECT_EQ(end.rows, plain.end.rows);
  EXPECT_EQ(end.on_text, plain.end.on_text);
  EXPECT_EQ(end.line, plain.end.line);
  EXPECT_EQ(end.excerpt, plain.end.excerpt);
  // The loop hands on a partial last row too; the rows are the plain ones.
  ASSERT_GE(got.size(), plain.value_bits.size());
  ASSERT_LT(got.size() - plain.value_bits.size(), static_cast<std::size_t>(columns));
  EXPECT_TRUE(std::equal(plain.value_bits.begin(), plain.value_bits.end(), got.begin()));
}

// Reads `text` written to a FIFO, whose blocks are read, not mapped.
TableEnd read_from_pipe(const ScratchDir& dir, const std::string& text, int threads,
                        std::size_t block, PieceSink& sink) {
  const FifoWriter writer(dir.path() / "pipe", text);
  InputFile file((dir.path() / "pipe").string());
  return read_blocks(file, columns, threads, block, sink);
}

// Every piece, in file order, whole: the pieces' bytes are the file's and
// their values the plain reading's, on mapped and read blocks, at every
// thread count and block size (tiny ones cut tokens at block edges).
TEST(BlockLoop, HandsOverEveryPieceInFileOrder) {
  std::mt19937_64 random(1729);
  ScratchDir dir;
  for (const std::size_t values : {std::size_t{0}, std::size_t{7}, std::size_t{300000}}) {
    const std::string text = random_text(random, values);
    const std::string path = dir.write("input", text).string();
    const PlainReading plain = read_plain(path);
    for (const int threads : {1, 2, 8}) {
      for (const std::size_t block : {std::size_t{61}, std::size_t{4096}, std::size_t{300001}}) {
        if (values > 1000 && block < 4096) continue;  // a thread start per few bytes
        SCOPED_TRACE("values " + std::to_string(values) + ", threads " + std::to_string(threads) +
                     ", block " + std::to_string(block));
        OrderChecker mapped;
        InputFile file(path);
        const TableEnd end = read_blocks(file, columns, threads, block, mapped);
        EXPECT_EQ(mapped.text, text);
        expect_plain_values(mapped.value_bits, end, plain);
        OrderChecker piped;
        const TableEnd pipe_end = read_from_pipe(dir, text, threads, block, piped);
        EXPECT_EQ(piped.text, text);
        expect_plain_values(piped.value_bits, pipe_end, plain);
      }
    }
    if (HasFailure()) return;
  }
}

// Text that does not convert, at the start, inside a block and right at a
// block's edge: the loop ends in the piece that holds it, with the plain
// reading's end (row, line, excerpt), whether the sink takes or places.
TEST(BlockLoop, TextThatDoesNotConvertEndsTheLoopInItsPiece) {
  std::mt19937_64 random(271);
  ScratchDir dir;
  const std::string body = random_text(random, 200000);
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{1000}, body.size() / 2, std::size_t{65536}}) {
    std::string text = body;
    const std::size_t cut = text.find_first_of(" \n\t", at);
    text.insert(cut == std::string::npos ? text.size() : cut + 1, "12abc 4 5 6\n");
    const std::string path = dir.write("input", text).string();
    const PlainReading plain = read_plain(path);
    ASSERT_TRUE(plain.end.on_text);
    for (const int threads : {1, 2, 8}) {
      for (const std::size_t block :
           {std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE("at " + std::to_string(at) + ", threads " + std::to_string(threads) +
                     ", block " + std::to_string(block));
        OrderChecker taker;
        InputFile file(path);
        const TableEnd end = read_blocks(file, columns, threads, block, taker);
        EXPECT_TRUE(taker.stopped);
        EXPECT_EQ(text.compare(0, taker.text.size(), taker.text), 0);
        expect_plain_values(taker.value_bits, end, plain);
        for (const bool stays : {false, true}) {
          Placer placer(stays);
          InputFile again(path);
          const TableEnd placed_end = read_blocks(again, columns, threads, block, placer);
          const auto rows_values = static_cast<std::size_t>(placed_end.rows) * columns;
          for (std::size_t i = 0; i < rows_values; ++i) ASSERT_EQ(placer.writes[i], 1) << i;
          placer.value_bits.resize(rows_values);
          expect_plain_values(placer.value_bits, placed_end, plain);
        }
      }
    }
    if (HasFailure()) return;
  }
}

// A placing sink: every value placed once, where the plain reading has it;
// when its room keeps the values in place, blocks after the first are
// placed as they are parsed, the room grown from the pool.
TEST(BlockLoop, PlacesEveryValueOnce) {
  std::mt19937_64 random(6174);
  ScratchDir dir;
  const std::string text = random_text(random, 400000);
  const std::string path = dir.write("input", text).string();
  const PlainReading plain = read_plain(path);
  for (const int threads : {1, 2, 8}) {
    for (const bool stays : {false, true}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + (stays ? ", stays" : ""));
      Placer placer(stays);
      InputFile file(path);
      const TableEnd end = read_blocks(file, columns, threads, (1u << 20) + 13, placer);
      for (std::size_t i = 0; i < placer.room; ++i) ASSERT_EQ(placer.writes[i], 1) << i;
      EXPECT_EQ(placer.placed_end, placer.room.load());
      expect_plain_values(placer.value_bits, end, plain);
      EXPECT_EQ(placer.grown_in_place > 0, stays && threads > 1);
    }
  }
}

// A sink that throws, on the calling thread or on the pool, ends the
// reading with its exception once every thread has stopped: nothing is
// taken after it, and the next reading starts afresh.
TEST(BlockLoop, ASinkThatThrowsStopsTheLoop) {
  std::mt19937_64 random(42);
  ScratchDir dir;
  const std::string text = random_text(random, 300000);
  const std::string path = dir.write("input", text).string();
  const PlainReading plain = read_plain(path);
  for (const int threads : {1, 2, 8}) {
    OrderChecker whole;
    InputFile whole_file(path);
    expect_plain_values(whole.value_bits,
                        read_blocks(whole_file, columns, threads, 1u << 18, whole), plain);
    const std::size_t pieces = whole.taken();
    ASSERT_GT(pieces, 8u);
    for (const std::size_t piece : {std::size_t{0}, pieces / 2, pieces - 1}) {
      for (const bool in_parse : {false, true}) {
        SCOPED_TRACE("threads " + std::to_string(threads) + ", piece " + std::to_string(piece) +
                     (in_parse ? ", in the parse" : ", in the take"));
        OrderChecker sink;
        (in_parse ? sink.throw_in_parse : sink.throw_in_take) = piece;
        InputFile file(path);
        EXPECT_THROW(read_blocks(file, columns, threads, 1u << 18, sink), std::runtime_error);
        if (in_parse) {
          EXPECT_LE(sink.taken(), piece);
        } else {
          EXPECT_EQ(sink.taken(), piece + 1);
        }
      }
    }
    OrderChecker after;
    InputFile file(path);
    const TableEnd end = read_blocks(file, columns, threads, 1u << 18, after);
    EXPECT_EQ(after.text, text);
    expect_plain_values(after.value_bits, end, plain);
  }
}

// A sink that knows the counts of some pieces (from a reading before) has
// them left out: they come in their place, with their counts, and the
// reading ends as the whole one did.
TEST(BlockLoop, PiecesLeftOutKeepTheirPlaces) {
  std::mt19937_64 random(99);
  ScratchDir dir;
  const std::string text = random_text(random, 300000) + " 1 2 x";
  const std::string path = dir.write("input", text).string();
  const PlainReading plain = read_plain(path);

  struct Counting : OrderChecker {
    std::vector<std::size_t> counts;
    std::vector<char> stops;
    void take(const TextPiece& piece) override {
      OrderChecker::take(piece);
      counts.resize(piece.index + 1);
      counts[piece.index] = piece.count;
      stops.resize(piece.index + 1);
      stops[piece.index] = piece.stops;
    }
  };
  struct LeavingOut : PieceSink {
    const Counting* whole = nullptr;
    std::size_t left_out = 0;
    std::size_t known_count(const TextPiece& piece) override {
      // Every third piece, but the one the reading ends in.
      if (piece.index % 3 != 1 || piece.index >= whole->counts.size()) return not_known;
      if (whole->stops[piece.index]) return not_known;
      return whole->counts[piece.index];
    }
    void take(const TextPiece& piece) override {
      if (piece.left_out) {
        ++left_out;
        EXPECT_EQ(piece.count, whole->counts[piece.index]);
        EXPECT_TRUE(piece.values.empty());
      }
      EXPECT_EQ(piece.first_value, next_value);
      next_value = piece.first_value + piece.count;
      text_size += piece.text.size();
    }
    std::size_t next_value = 0;
    std::size_t text_size = 0;
  };
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Counting whole;
    InputFile file(path);
    const TableEnd end = read_blocks(file, columns, threads, 1u << 18, whole);
    expect_plain_values(whole.value_bits, end, plain);
    LeavingOut part;
    part.whole = &whole;
    InputFile again(path);
    const TableEnd part_end = read_blocks(again, columns, threads, 1u << 18, part);
    EXPECT_GT(part.left_out, 0u);
    EXPECT_EQ(part.next_value, whole.value_bits.size());
    EXPECT_EQ(part.text_size, whole.text.size());
    EXPECT_EQ(part_end.rows, end.rows);
    EXPECT_EQ(part_end.line, end.line);
    EXPECT_EQ(part_end.excerpt, end.excerpt);
  }
}

// A sink slower than the parse, as bandprofile's fold is: the text the
// loop gives back while the next block is loaded (on every core, by the
// pool's thread, which is done first) is never that of a block still being
// taken, and the text of the blocks before is given back all the same.
TEST(BlockLoop, TextIsGivenBackOnlyOnceTaken) {
  std::mt19937_64 random(77);
  ScratchDir dir;
  const std::string text = random_text(random, 1000000);
  const std::string path = dir.write("input", text).string();
  struct Slow : OrderChecker {
    long missing = 0;  // pages of the pieces being taken that were not mapped
    long kept = 0;     // pages mapped more than a step of 2 MiB before their block
    bool pagemap = true;
    void take(const TextPiece& piece) override {
      std::this_thread::sleep_for(std::chrono::microseconds(2000));
      const char* first = piece.text.data();
      const char* last = first + piece.text.size();
      const long mapped = resident_pages(first, last);
      // The file's first byte, and where the text before the block ends
      // given back by now.
      const char* file_begin = first - piece.offset;
      const std::size_t block_offset = piece.offset - piece.before.size();
      const std::size_t step = std::size_t{2} << 20;
      const long passed =
          block_offset > 2 * step
              ? resident_pages(file_begin, file_begin + (block_offset / step - 1) * step)
              : 0;
      if (mapped < 0 || passed < 0) {
        pagemap = false;
        return OrderChecker::take(piece);
      }
      if (!piece.text.empty()) missing += pages_between(first, last) - mapped;
      kept += passed;
      OrderChecker::take(piece);
    }
    static long pages_between(const char* first, const char* last) {
      const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
      return static_cast<long>((reinterpret_cast<std::uintptr_t>(last) + page - 1) / page -
                               reinterpret_cast<std::uintptr_t>(first) / page);
    }
  };
  const PlainReading plain = read_plain(path);
  for (const int threads : {2, every_core()}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Slow sink;
    InputFile file(path);
    const TableEnd end = read_blocks(file, columns, threads, 1u << 20, sink);
    expect_plain_values(sink.value_bits, end, plain);
    if (!sink.pagemap) GTEST_SKIP() << "/proc/self/pagemap cannot be read here";
    EXPECT_EQ(sink.missing, 0) << "text given back before it was taken";
    EXPECT_EQ(sink.kept, 0) << "text taken blocks before still mapped";
  }
}

// A mapped file cut short while it is read: the pool threads that map the
// next block's pages ahead meet the lost pages without a word, and the
// threads that parse them end the program with the one message, whichever
// sink reads it.
TEST(BlockLoopDeathTest, AFileCutShortUnderTheThreadsEndsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::mt19937_64 random(4242);
  ScratchDir dir;
  const std::string text = random_text(random, 400000);
  const std::string path = dir.write("input", text).string();
  // Cuts the file to its first eighth once the second block is at hand.
  struct Cutting : PieceSink {
    std::string path;
    std::size_t size = 0;
    bool placing = false;
    std::atomic_flag cut = ATOMIC_FLAG_INIT;
    void loaded(std::size_t block, std::size_t) override {
      if (block == 1 && !cut.test_and_set()) std::filesystem::resize_file(path, size / 8);
    }
    bool places() const override { return placing; }
  };
  for (const int threads : {2, every_core()}) {
    for (const bool placing : {false, true}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + (placing ? ", placing" : ""));
      EXPECT_EXIT(
          {
            Cutting sink;
            sink.path = path;
            sink.size = text.size();
            sink.placing = placing;
            InputFile file(path);
            read_blocks(file, columns, threads, 1u << 18, sink);
            std::_Exit(4);
          },
          ::testing::ExitedWithCode(1),
          "^[^\n]*: cannot read '[^\n]*input': the file shrank while it was being read\n$");
      // The file is whole again for the next reading.
      dir.write("input", text);
    }
  }
}

TEST(BlockLoop, RefusesATableWithoutColumns) {
  ScratchDir dir;
  InputFile file(dir.write("input", "1 2").string());
  OrderChecker sink;
  EXPECT_THROW(read_blocks(file, 0, 1, 4096, sink), std::invalid_argument);
}

}  // namespace
}  // namespace vof
