#include "common/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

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

// Calls made inside a chunk, and calls from several threads at once, while
// the helpers kept between calls are taken: every chunk still runs once.
TEST(Threads, NestedAndConcurrentCallsEachCoverTheirRange) {
  std::vector<std::atomic<int>> hits(64 * 200);
  const auto inner = [&](std::size_t outer) {
    parallel_chunks(200, 10, 4, [&](std::size_t b, std::size_t e, std::size_t) {
      for (std::size_t i = b; i < e; ++i) hits[outer * 200 + i].fetch_add(1);
    });
  };
  std::vector<std::thread> callers;
  for (std::size_t t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      parallel_chunks(16, 16, 8, [&](std::size_t b, std::size_t e, std::size_t) {
        for (std::size_t k = b; k < e; ++k) inner(t * 16 + k);
      });
    });
  }
  for (auto& c : callers) c.join();
  for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
}

// Many calls in a row, with more and then fewer threads than before.
TEST(Threads, RepeatedCallsWithChangingCountsCoverTheirRange) {
  for (int round = 0; round < 300; ++round) {
    const int threads = 1 + round % 9;
    const std::size_t n = 1 + static_cast<std::size_t>(round) * 7 % 500;
    std::vector<std::atomic<int>> hits(n);
    parallel_chunks(n, 1 + n % 37, threads, [&](std::size_t b, std::size_t e, std::size_t) {
      for (std::size_t i = b; i < e; ++i) hits[i].fetch_add(1);
    });
    for (const auto& h : hits) ASSERT_EQ(h.load(), 1) << "round " << round;
  }
  EXPECT_THROW(parallel_chunks(10, 10, 4,
                               [](std::size_t b, std::size_t, std::size_t) {
                                 if (b == 9) throw std::runtime_error("last chunk failed");
                               }),
               std::runtime_error);
  std::atomic<int> after{0};
  parallel_chunks(10, 10, 4, [&](std::size_t, std::size_t, std::size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 10);
}

}  // namespace
}  // namespace vof
