// Statistics from two readings of the ensemble file against those held in
// memory: the same bytes, the same count and the same ending on awkward
// ensembles at every thread count and block size, and a clear error, never
// a result, when the file changes between or during the readings.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bandprofile/ensemble_reading.h"
#include "bandprofile/pipeline.h"
#include "bandprofile/statistics_output.h"
#include "bandprofile/two_readings.h"
#include "common/block_loop.h"
#include "common/tool_error.h"
#include "tests/support/awkward_ensemble.h"
#include "tests/support/scratch_dir.h"

namespace vof::bandprofile {
namespace {

namespace fs = std::filesystem;
using test_support::EnsembleWriter;
using test_support::ScratchDir;

struct Outcome {
  std::string statistics;
  std::int64_t binned_total = 0;
  TableEnd end;
};

Outcome held_in_memory(const fs::path& path, const Arguments& arguments, int threads) {
  InputFile file(path.string());
  const PlacedEnsemble placed = read_ensemble(file, arguments, threads);
  return {format_statistics(all_bin_statistics(placed.bins.centres(), placed.bins.bins(), threads)),
          placed.bins.binned_total(), placed.end};
}

Outcome by_two_readings(const fs::path& path, const Arguments& arguments, int threads,
                        std::size_t block_bytes) {
  InputFile file(path.string());
  const FoldedSums sums =
      fold_sums(file, arguments.half_width, arguments.distance_scale, threads, block_bytes);
  return {format_statistics(fold_deviations(file, sums, threads, block_bytes)), sums.binned_total(),
          sums.end};
}

void expect_same_as_in_memory(const std::string& ensemble, const Arguments& arguments,
                              const std::string& what) {
  ScratchDir scratch("bandprofile-two-readings");
  const fs::path path = scratch.write("ensemble", ensemble);
  const Outcome held = held_in_memory(path, arguments, 1);
  for (int threads : {1, 2, 8}) {
    // Tiny blocks put rows and tokens across block edges.
    for (std::size_t block_bytes : {std::size_t{97}, table_block_bytes(threads)}) {
      const Outcome twice = by_two_readings(path, arguments, threads, block_bytes);
      const std::string where = what + ", " + std::to_string(threads) + " threads, blocks of " +
                                std::to_string(block_bytes);
      EXPECT_EQ(twice.statistics, held.statistics) << where;
      EXPECT_EQ(twice.binned_total, held.binned_total) << where;
      EXPECT_EQ(twice.end.rows, held.end.rows) << where;
      EXPECT_EQ(twice.end.on_text, held.end.on_text) << where;
      EXPECT_EQ(twice.end.line, held.end.line) << where;
      EXPECT_EQ(twice.end.excerpt, held.end.excerpt) << where;
    }
  }
}

TEST(TwoReadings, AwkwardEnsemblesGiveTheBytesOfTheInMemoryPath) {
  const Arguments arguments[] = {{0.05, 1}, {0.01, 0.2},   {0, 1},   {-0.05, 1},   {0.05, 0},
                                 {0.3, 2},  {HUGE_VAL, 1}, {NAN, 1}, {1e-3, 0.05}, {0.02, -0.5}};
  std::uint64_t seed = 7;
  for (const Arguments& a : arguments) {
    for (std::size_t rows : {0, 1, 9, 2000}) {
      EnsembleWriter writer(seed++, a.half_width, a.distance_scale);
      expect_same_as_in_memory(writer.rows(rows) + writer.ending(), a,
                               std::to_string(a.half_width) + " " +
                                   std::to_string(a.distance_scale) + ", " + std::to_string(rows) +
                                   " rows, seed " + std::to_string(seed - 1));
    }
  }
}

// The text with the blank before every minus sign taken out: a number and
// a negative one after it make one token and still read as two values.
std::string glue_signs(const std::string& text) {
  std::string glued;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == '-' && i > 0 &&
        std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
      continue;
    }
    glued += text[i];
  }
  return glued;
}

// Pieces of the text that the first reading found no placed row in, and
// that the second reading therefore passes over.
std::size_t passed_over(const FoldedSums& sums) {
  std::size_t n = 0;
  for (const PieceNote& note : sums.pieces) n += note.needed ? 0 : 1;
  return n;
}

// Ensembles ordered by distance, alone or several joined end to end: the
// rows between and beyond the bins fill whole pieces, which the second
// reading passes over by their value counts, also where a row runs from
// such a piece into one that is read, and where the reading ends. The
// joined ones also hold tokens of two values ("0.5-0.25"), beside rows
// that run over lines, so that a piece's line does not tell where its rows
// start.
TEST(TwoReadings, OrderedEnsemblesWithRowsBeyondTheBinsGiveTheBytesOfTheInMemoryPath) {
  const Arguments arguments[] = {{0.05, 1}, {0.01, 0.2}, {0, 1}, {0.3, 2}};
  std::uint64_t seed = 11;
  for (const Arguments& a : arguments) {
    for (int joined : {1, 3}) {
      EnsembleWriter writer(seed++, a.half_width, a.distance_scale);
      std::string ensemble;
      for (int j = 0; j < joined; ++j) ensemble += writer.ordered_rows(6000 / joined, -1.2, 1.3);
      if (joined > 1) ensemble = glue_signs(ensemble);
      ensemble += writer.ending();
      const std::string what = std::to_string(a.half_width) + " " +
                               std::to_string(a.distance_scale) + ", " + std::to_string(joined) +
                               " joined, seed " + std::to_string(seed - 1);
      ScratchDir scratch("bandprofile-two-readings");
      const fs::path path = scratch.write("ensemble", ensemble);
      const Outcome held = held_in_memory(path, a, 1);
      for (int threads : {1, 2, 8}) {
        // One piece per block, then several (a piece takes at least
        // min_piece_bytes).
        for (std::size_t block_bytes : {std::size_t{97}, std::size_t{1000}, 2 * min_piece_bytes}) {
          const std::string where = what + ", " + std::to_string(threads) + " threads, blocks of " +
                                    std::to_string(block_bytes);
          InputFile file(path.string());
          const FoldedSums sums =
              fold_sums(file, a.half_width, a.distance_scale, threads, block_bytes);
          // Rows beyond the outer bins fill many one-row pieces at least.
          if (block_bytes == 97) {
            EXPECT_GT(passed_over(sums), 0u) << where;
          }
          EXPECT_EQ(format_statistics(fold_deviations(file, sums, threads, block_bytes)),
                    held.statistics)
              << where;
          EXPECT_EQ(sums.binned_total(), held.binned_total) << where;
          EXPECT_EQ(sums.end.rows, held.end.rows) << where;
          EXPECT_EQ(sums.end.on_text, held.end.on_text) << where;
          EXPECT_EQ(sums.end.line, held.end.line) << where;
          EXPECT_EQ(sums.end.excerpt, held.end.excerpt) << where;
        }
      }
    }
  }
}

TEST(TwoReadings, TheSecondReadingTakesTheFirstOnesThreadsAndBlocks) {
  ScratchDir scratch("bandprofile-two-readings");
  const fs::path path = scratch.write("ensemble", "1 2 3 0.5 0\n");
  InputFile file(path.string());
  const FoldedSums sums = fold_sums(file, 0.05, 1.0, 2, 97);
  EXPECT_THROW(fold_deviations(file, sums, 1, 97), std::invalid_argument);
  EXPECT_THROW(fold_deviations(file, sums, 2, 98), std::invalid_argument);
}

TEST(TwoReadings, ACrowdedBinOverManyBlocksKeepsItsOrder) {
  EnsembleWriter writer(321, 0.05, 1.0);
  writer.crowd_zero_bin(true);
  expect_same_as_in_memory(writer.rows(8000), {0.05, 1.0}, "crowded zero bin");
}

// Empty bins, and rows exactly on the bounds the placing rule forms.
TEST(TwoReadings, EmptyBinsAndRowsOnBoundsGiveTheBytesOfTheInMemoryPath) {
  const double h = bin_reach(0.05);
  std::string ensemble;
  for (double d : {-0.11 - h, -0.11 + h, 0.04 - h, 0.04 + h, 0.0, -0.0, 0.95 - h, 0.95 + h}) {
    ensemble += "1.5 -2 0.25 3e-6 " + test_support::exact_text(d) + "\n";
  }
  expect_same_as_in_memory(ensemble, {0.05, 1.0}, "bounds");
}

// A change made between the two readings.
struct Change {
  const char* name;
  std::function<void(const fs::path&)> make;
};

void append(const fs::path& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "a");
  ASSERT_NE(file, nullptr);
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// Rewrites the file in place with text of the same size and gives it back
// its modification time, so only its contents tell.
void rewrite_keeping_size_and_time(const fs::path& path, const std::string& text) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  FILE* file = std::fopen(path.c_str(), "r+");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Rows of no bin that change in place between the readings, in pieces
// that the second reading passes over, change nothing: the statistics
// are those of the text the first reading saw.
TEST(TwoReadings, RowsOfNoBinChangedInPlaceLeaveTheFirstReadingsStatistics) {
  std::string rows;
  for (int i = 0; i < 40; ++i) rows += "1 2 3 0.5 9\n";  // beyond every bin
  for (int i = 0; i < 40; ++i) rows += "4 5 6 0.25 0\n";
  ScratchDir scratch("bandprofile-two-readings");
  const fs::path path = scratch.write("ensemble", rows);
  const Outcome expected = held_in_memory(path, {0.05, 1.0}, 1);
  InputFile file(path.string());
  const FoldedSums sums = fold_sums(file, 0.05, 1.0, 1, 97);
  ASSERT_GT(passed_over(sums), 0u);
  rewrite_keeping_size_and_time(path, "7 7 7 0.5 0\n");  // now in bin 5
  EXPECT_EQ(format_statistics(fold_deviations(file, sums, 1, 97)), expected.statistics);
}

TEST(TwoReadings, AFileThatChangesBetweenTheReadingsIsAnError) {
  // Every row in bin 5 (distance 0) or bin 12.
  const std::string rows = "1 2 3 0.5 0\n4 5 6 0.25 0.95\n7 8 9 0.125 0\n";
  const Change changes[] = {
      {"shrinks", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 12); }},
      {"grows", [](const fs::path& p) { append(p, "1 1 1 1 0\n"); }},
      {"changes a weight in place",
       [&](const fs::path& p) { rewrite_keeping_size_and_time(p, "1 2 3 0.6 0\n"); }},
      {"changes a u value in place",
       [&](const fs::path& p) { rewrite_keeping_size_and_time(p, "9 2 3 0.5 0\n"); }},
      {"moves a row to another bin in place",
       [&](const fs::path& p) { rewrite_keeping_size_and_time(p, "1 2 3 0.5 9\n"); }},
      {"ends on text in place",
       [&](const fs::path& p) { rewrite_keeping_size_and_time(p, "1 2 3 0.5 x\n"); }},
  };
  for (const Change& change : changes) {
    for (int threads : {1, 8}) {
      ScratchDir scratch("bandprofile-two-readings");
      const fs::path path = scratch.write("ensemble", rows);
      InputFile file(path.string());
      const FoldedSums sums = fold_sums(file, 0.05, 1.0, threads, table_block_bytes(threads));
      ASSERT_EQ(sums.binned_total(), 3);
      change.make(path);
      try {
        fold_deviations(file, sums, threads, table_block_bytes(threads));
        ADD_FAILURE() << "no error when the file " << change.name;
      } catch (const ToolError& e) {
        EXPECT_NE(
            std::string(e.what()).find(path.string() + ": the file changed while it was read"),
            std::string::npos)
            << change.name << ": " << e.what();
      }
    }
  }
}

// The u values of rows that land in a bin, rewritten in place with the
// same number of bytes and the old times given back, as `rsync --inplace
// -t` leaves a file: neither the counts nor the weights tell, the bytes of
// the pieces parsed again do. Rows spread over many pieces and blocks, some
// of them passed over, at several thread counts and block sizes.
TEST(TwoReadings, UValuesOfBinnedRowsRewrittenInPlaceWithTheOldTimesAreAnError) {
  std::string rows;
  for (int i = 0; i < 400; ++i) {
    rows += i % 3 == 0 ? "1.25 2 3 0.5 9\n" : "1.25 2 3 0.5 0.04\n";  // beyond the bins or in bin 6
  }
  for (int threads : {1, 2, 8}) {
    for (std::size_t block_bytes :
         {std::size_t{97}, std::size_t{4096}, table_block_bytes(threads)}) {
      ScratchDir scratch("bandprofile-two-readings");
      const fs::path path = scratch.write("ensemble", rows);
      InputFile file(path.string());
      const FoldedSums sums = fold_sums(file, 0.05, 1.0, threads, block_bytes);
      ASSERT_GT(sums.binned_total(), 0);
      std::string changed = rows;
      for (std::size_t at = changed.find("1.25 2 3 0.5 0.04"); at != std::string::npos;
           at = changed.find("1.25 2 3 0.5 0.04", at + 1)) {
        changed[at + 2] = '7';  // 1.75: same length, same bins, same weights
      }
      rewrite_keeping_size_and_time(path, changed);
      const std::string where =
          std::to_string(threads) + " threads, blocks of " + std::to_string(block_bytes);
      try {
        fold_deviations(file, sums, threads, block_bytes);
        ADD_FAILURE() << "no error, " << where;
      } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("the file changed while it was read"),
                  std::string::npos)
            << where << ": " << e.what();
      }
    }
  }
}

// Both readings go through the descriptor opened first, so a file put in
// place of the ensemble by a rename is not seen: the statistics are those of
// the file the run opened, read twice whole.
TEST(TwoReadings, AFileRenamedOverTheEnsembleLeavesTheOpenedOneToRead) {
  ScratchDir scratch("bandprofile-two-readings");
  const fs::path path = scratch.write("ensemble", "1 2 3 0.5 0\n4 5 6 0.25 0\n");
  const Outcome expected = held_in_memory(path, {0.05, 1.0}, 1);
  InputFile file(path.string());
  const FoldedSums sums = fold_sums(file, 0.05, 1.0, 2, 97);
  scratch.write("other", "9 9 9 9 0\n");
  fs::rename(scratch.file("other"), path);
  EXPECT_EQ(format_statistics(fold_deviations(file, sums, 2, 97)), expected.statistics);
}

TEST(TwoReadings, OnlyLargeRegularFilesAreReadTwice) {
  EXPECT_FALSE(read_twice(-1));  // a pipe or a FIFO, whatever it carries
  EXPECT_FALSE(read_twice(0));
  EXPECT_FALSE(read_twice(two_readings_from_bytes - 1));
  EXPECT_TRUE(read_twice(two_readings_from_bytes));
  EXPECT_TRUE(read_twice(std::int64_t{5} << 30));
}

}  // namespace
}  // namespace vof::bandprofile
