#include "common/mapped_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/table_reader_blocks.h"
#include "common/tool_error.h"
#include "tests/support/resident_pages.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

using table_blocks::TextSource;
using test_support::resident_pages;
using test_support::ScratchDir;

const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

TEST(MappedText, HoldsTheFileFollowedByZeros) {
  ScratchDir dir;
  // Sizes on both sides of a page's end: the padding may lie in the file's
  // last page or wholly after it.
  for (const std::size_t size : {std::size_t{1}, page - 1, page, page + 1, 3 * page}) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    InputFile file(dir.write("input", text).string());
    const auto mapped = MappedText::map(file, 64);
    ASSERT_TRUE(mapped.has_value()) << size;
    ASSERT_EQ(mapped->size(), size);
    EXPECT_EQ(std::string(mapped->begin(), mapped->end()), text);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(mapped->end()[i], '\0') << size << " + " << i;
  }
}

TEST(MappedText, LeavesWhatCannotBeMappedToReading) {
  ScratchDir dir;
  InputFile empty(dir.write("empty", "").string());
  EXPECT_FALSE(MappedText::map(empty, 64).has_value());
  InputFile device("/dev/zero");
  EXPECT_FALSE(MappedText::map(device, 64).has_value());
  // A file already read in part goes on being read.
  InputFile started(dir.write("started", "1 2 3").string());
  char first[1];
  ASSERT_EQ(started.read_some(first), 1u);
  EXPECT_FALSE(MappedText::map(started, 64).has_value());
}

TEST(MappedText, TextAfterReleasedPagesStaysIntact) {
  ScratchDir dir;
  std::string text(5 * page + 17, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('0' + i % 10);
  InputFile file(dir.write("input", text).string());
  auto mapped = MappedText::map(file, 64);
  ASSERT_TRUE(mapped.has_value());
  for (const std::size_t at : {std::size_t{10}, page + 3, 3 * page, 2 * page, text.size() + 99}) {
    mapped->release_before(mapped->begin() + std::min(at, text.size()));
    const std::size_t kept = std::min(at, text.size()) / page * page;
    EXPECT_EQ(std::string(mapped->begin() + kept, mapped->end()), text.substr(kept)) << at;
  }
  // Counting reads the given-back pages again from the file.
  EXPECT_EQ(mapped->count_before(mapped->end(), '7'), std::count(text.begin(), text.end(), '7'));
  EXPECT_EQ(mapped->count_before(mapped->begin() + 2 * page + 5, '3'),
            std::count(text.begin(), text.begin() + 2 * page + 5, '3'));
  MappedText moved(std::move(*mapped));
  EXPECT_EQ(moved.size(), text.size());
}

// A reader walking a large file and giving back what it passed holds only
// the text near where it is, not the file's pages behind it.
TEST(MappedText, PassedTextStaysGivenBackWhileTheReaderMovesOn) {
  ScratchDir dir;
  const std::size_t size = std::size_t{48} << 20;
  std::string text(size, 'x');
  for (std::size_t i = 0; i < size; i += 61) text[i] = '\n';
  InputFile file(dir.write("input", text).string());
  // Out of the page cache, so that the walk reads it back as a reader of a
  // file written earlier does, through read-ahead (which makes large folios).
  ASSERT_EQ(::fdatasync(file.descriptor()), 0);
  ASSERT_EQ(::posix_fadvise(file.descriptor(), 0, 0, POSIX_FADV_DONTNEED), 0);
  auto mapped = MappedText::map(file, 64);
  ASSERT_TRUE(mapped.has_value());
  // Steps of a little under a mebibyte, as a reader's blocks, touching
  // every page on the way.
  const std::size_t step = (std::size_t{1} << 20) - 4093;
  long sum = 0;
  for (std::size_t at = 0; at < size; at += step) {
    const std::size_t end = std::min(size, at + step);
    for (std::size_t i = at; i < end; i += page / 2) sum += mapped->begin()[i];
    mapped->release_before(mapped->begin() + at);
  }
  EXPECT_GT(sum, 0);
  const long kept = resident_pages(mapped->begin(), mapped->begin() + size / 2);
  if (kept < 0) GTEST_SKIP() << "/proc/self/pagemap cannot be read here";
  EXPECT_EQ(kept, 0) << "pages of the first half still mapped after the reader passed them";
}

// A file cut short under the mapping: the lost pages end the program with
// a message and status 1, not a crash.
// A file read as it is now (for a caller that a signal must not end) is
// never mapped; its text ends at the size it had then, and a cut before
// that is an error of the read, not a signal.
TEST(MappedText, AFileReadAsNowIsReadToItsSizeThenAndACutIsAnError) {
  ScratchDir dir;
  const std::string path = dir.write("input", std::string(3 * page, '7')).string();
  {
    InputFile file(path);
    file.read_as_now();
    EXPECT_FALSE(MappedText::map(file, 64).has_value());
    std::FILE* more = std::fopen(path.c_str(), "a");
    ASSERT_NE(more, nullptr);
    std::fputs("8 9", more);
    std::fclose(more);
    EXPECT_EQ(file.read_to_end(), std::string(3 * page, '7'));
    char rest[8];
    EXPECT_EQ(file.read_some(rest), 0u);
  }
  for (const bool whole : {false, true}) {
    InputFile file(path);
    file.read_as_now();
    std::vector<char> start(page);
    ASSERT_EQ(file.read_some(start), page);
    std::filesystem::resize_file(path, page / 2);
    try {
      if (whole) {
        (void)file.read_to_end();
      } else {
        std::vector<char> rest(4 * page);
        while (file.read_some(rest) > 0) {
        }
      }
      ADD_FAILURE() << "no error for a file cut short";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()),
                "cannot read '" + path + "': the file shrank while it was being read");
    }
    dir.write("input", std::string(3 * page, '7'));
  }
  // A file that says it is empty is read to its end, as those of /proc.
  InputFile status("/proc/self/status");
  status.read_as_now();
  EXPECT_NE(status.read_to_end().find("Pid:"), std::string::npos);
}

// Under an address-space limit a large file is read rather than mapped; cut
// short while it is read, it is the same error as under a mapping, not an
// early end that looks like a complete reading.
TEST(MappedTextDeathTest, AFileReadForALimitAndCutShortIsAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  const std::string path = dir.write("input", std::string(64 * page, '7')).string();
  EXPECT_EXIT(
      {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        limit.rlim_cur = 4 * 64 * page - 1;  // a quarter of it is less than the file
        InputFile file(path);
        // The limit only for the choice: the reading below needs room.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        TextSource source(file);
        limit.rlim_cur = RLIM_INFINITY;
        (void)::setrlimit(RLIMIT_AS, &limit);
        // The source reads the file through it, as its blocks need.
        std::vector<char> start(8 * page);
        if (file.read_some(start) != start.size()) std::_Exit(6);
        std::filesystem::resize_file(path, 16 * page);
        try {
          std::vector<char> rest(8 * page);
          while (file.read_some(rest) > 0) {
          }
        } catch (const ToolError& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::_Exit(1);
        }
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(1),
      "cannot read '.*input': the file shrank while it was being read");
}

TEST(MappedTextDeathTest, AFileCutShortEndsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  const std::string path = dir.write("input", std::string(4 * page, '7')).string();
  EXPECT_EXIT(
      {
        InputFile file(path);
        const auto mapped = MappedText::map(file, 64);
        if (!mapped) std::_Exit(3);
        std::filesystem::resize_file(path, 0);
        volatile char c = mapped->begin()[2 * page];
        (void)c;
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(1),
      "cannot read '.*input': the file shrank while it was being read");
}

// Mapping ahead pages that the file no longer has is no failure of its own:
// the loss is met, and reported, where the text is read.
TEST(MappedTextDeathTest, MappingAheadOverLostPagesLeavesTheReportToTheRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  const std::string path = dir.write("input", std::string(4 * page, '7')).string();
  EXPECT_EXIT(
      {
        InputFile file(path);
        auto mapped = MappedText::map(file, 64);
        if (!mapped) std::_Exit(3);
        mapped->map_ahead(mapped->begin(), page);
        if (mapped->begin()[page - 1] != '7') std::_Exit(5);
        std::filesystem::resize_file(path, page);
        mapped->map_ahead(mapped->begin(), mapped->size());
        if (mapped->begin()[page - 1] != '7') std::_Exit(6);
        volatile char c = mapped->begin()[2 * page];
        (void)c;
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(1),
      "cannot read '.*input': the file shrank while it was being read");
}

// Threads that meet lost pages at the same moment, as the readers' threads
// do when a file shrinks under them: the message is printed once.
TEST(MappedTextDeathTest, ThreadsMeetingLostPagesTogetherPrintOneMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  constexpr int threads = 8;
  const std::string path = dir.write("input", std::string(4 * threads * page, '7')).string();
  EXPECT_EXIT(
      {
        InputFile file(path);
        const auto mapped = MappedText::map(file, 64);
        if (!mapped) std::_Exit(3);
        std::filesystem::resize_file(path, 0);
        std::atomic<int> ready{0};
        std::vector<std::thread> touching;
        for (int t = 0; t < threads; ++t) {
          touching.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            volatile char c = mapped->begin()[static_cast<std::size_t>(4 * t + 1) * page];
            (void)c;
          });
        }
        for (std::thread& t : touching) t.join();
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(1),
      "^[^\n]*: cannot read '[^\n]*input': the file shrank while it was being read\n$");
}

}  // namespace
}  // namespace vof
