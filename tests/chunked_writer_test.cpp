/*
 * Writes rows in chunks from several threads and compares the file with the text one plain loop
 * builds from the same rows. The rows are random but repeatable, and one formatting function
 * serves both sides, so a lost, doubled or misplaced chunk shows as differing bytes. The last two
 * tests make the formatting callback throw and the device refuse the data, and expect the error to
 * reach the caller at several thread counts.
 */
#include "common/chunked_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/tool_error.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;

struct Row {
  double values[5];
};

// The fixed seed gives the same rows on every run, so a mismatch can be repeated.
std::vector<Row> random_rows(std::size_t count) {
  std::mt19937_64 random(99);
  std::normal_distribution<double> value(0.0, 3.0);
  std::vector<Row> rows(count);
  for (auto& row : rows) {
    for (double& v : row.values) v = value(random);
  }
  return rows;
}

// The distance file's line shape, with rows past a limit left out, as the
// distance file leaves out rows beyond the maximum distance.
void append_line(std::string& text, const Row& row) {
  // The negated comparison also leaves out a NaN distance, which a plain "> 5.0" would let
  // through; exactly 5.0 stays in.
  if (!(std::fabs(row.values[4]) <= 5.0)) return;
  // Room for five numbers of max_g_chars and one blank or newline after each.
  char line[5 * (max_g_chars + 1)];
  char* p = line;
  for (int i = 0; i < 5; ++i) {
    p = format_g(p, row.values[i]);
    *p++ = i < 4 ? ' ' : '\n';
  }
  text.append(line, p);
}

// What one plain loop writes, built without the chunked writer.
std::string sequential_text(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) append_line(text, row);
  return text;
}

class ChunkedWriterTest : public ::testing::Test {
 protected:
  std::string write_with(const std::vector<Row>& rows, int threads, std::size_t rows_per_chunk) {
    const fs::path path = directory_ / "output";
    OutputFile out(path.string(), OutputFile::Mode::replace);
    write_rows_in_chunks(
        out, rows.size(), threads,
        [&](std::size_t begin, std::size_t end, std::string& text) {
          for (std::size_t i = begin; i < end; ++i) append_line(text, rows[i]);
        },
        rows_per_chunk);
    // Only a committed file can be read back: in replace mode an uncommitted one leaves nothing at
    // the path, as the formatting failure test checks.
    out.commit();
    return read_file(path);
  }

  test_support::ScratchDir directory_{"vof-chunks"};
};

TEST_F(ChunkedWriterTest, SameBytesAsOneLoopForEveryThreadCountAndChunkSize) {
  const std::vector<Row> rows = random_rows(60000);
  const std::string expected = sequential_text(rows);
  ASSERT_GT(expected.size(), std::size_t{1} << 20);  // more than one buffer's worth
  for (int threads : {1, 2, 3, 8, 32}) {
    // Chunks of 7 rows split the 60000 into 8572 pieces; 1000000 is more than there are rows, so a
    // single chunk holds them all.
    for (std::size_t rows_per_chunk :
         {std::size_t{7}, std::size_t{4096}, default_rows_per_chunk, std::size_t{1000000}}) {
      EXPECT_EQ(write_with(rows, threads, rows_per_chunk), expected)
          << threads << " threads, " << rows_per_chunk << " rows per chunk";
    }
  }
}

TEST_F(ChunkedWriterTest, OneRowPerChunkKeepsTheOrder) {
  const std::vector<Row> rows = random_rows(5000);
  // A row beyond the limit is here a chunk of no text, which must not upset the order of its
  // neighbours.
  for (int threads : {2, 15}) EXPECT_EQ(write_with(rows, threads, 1), sequential_text(rows));
}

TEST_F(ChunkedWriterTest, FewAndNoRows) {
  // In chunks of 2, five rows end on a chunk of one, and the smaller counts give fewer chunks than
  // the 4 threads.
  for (std::size_t count : {0, 1, 2, 5}) {
    const std::vector<Row> rows = random_rows(count);
    for (int threads : {1, 4}) {
      EXPECT_EQ(write_with(rows, threads, 2), sequential_text(rows)) << count << " rows";
    }
  }
}

TEST_F(ChunkedWriterTest, AFormattingFailureIsThrownAfterTheWorkersStop) {
  const fs::path path = directory_ / "output";
  for (int threads : {1, 2, 8}) {
    OutputFile out(path.string(), OutputFile::Mode::replace);
    EXPECT_THROW(write_rows_in_chunks(
                     out, 100000, threads,
                     [](std::size_t begin, std::size_t end, std::string& text) {
                       // Of the 1000 chunks only the one of rows 54300 to 54399 throws, well after
                       // the start and with many still to come.
                       if (begin <= 54321 && 54321 < end) throw std::runtime_error("bad row");
                       text.append("row\n");
                     },
                     100),
                 std::runtime_error);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ChunkedWriterTest, AWriteFailureIsThrownAfterTheWorkersStop) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (int threads : {1, 2, 8}) {
    OutputFile out("/dev/full", OutputFile::Mode::direct);
    try {
      write_rows_in_chunks(out, 100000, threads,
                           [](std::size_t begin, std::size_t end, std::string& text) {
                             text.append((end - begin) * 100, 'x');
                           });
      // Commit stands inside the try so that an error that only shows there is caught as well.
      out.commit();
      ADD_FAILURE() << "no error reported with " << threads << " threads";
    } catch (const ToolError& e) {
      EXPECT_STREQ(e.what(), "cannot write '/dev/full': No space left on device");
    }
  }
}

}  // namespace
}  // namespace vof
