#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "common/threads.h"

namespace vof {
namespace {

TEST(Threads, ParsesOnlyPositiveWholeNumbers) {
  EXPECT_EQ(parse_thread_count("1"), 1);
  EXPECT_EQ(parse_thread_count("16"), 16);
  for (const char* bad : {"", "0", "-2", "3x", " 4", "four", "2.5"}) {
    EXPECT_EQ(parse_thread_count(bad), 0) << bad;
  }
}

TEST(Threads, ChunksCoverTheRangeOnceWhateverTheThreadCount) {
  for (int threads : {1, 2, 7, 32}) {
    for (std::size_t chunks : {1u, 3u, 64u}) {
      std::vector<std::atomic<int>> hits(1000);
      parallel_chunks(hits.size(), chunks, threads, [&](std::size_t b, std::size_t e, std::size_t) {
        for (std::size_t i = b; i < e; ++i) hits[i].fetch_add(1);
      });
      for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
    }
  }
}

TEST(Threads, AFailingChunkIsRethrownToTheCaller) {
  EXPECT_THROW(parallel_chunks(10, 10, 4,
                               [](std::size_t b, std::size_t, std::size_t) {
                                 if (b == 5) throw std::runtime_error("chunk failed");
                               }),
               std::runtime_error);
}

}  // namespace
}  // namespace vof
