#include "common/threads.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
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

// Threaded, the two run at once: each waits (for at most ten seconds) for a
// sign from the other, which only a second thread can give in time.
// The helpers of a parent stay in the parent: a child of fork() starts its
// own, where it would otherwise wait for ever for helpers it does not have
// (an alarm ends such a child, which fails the test).
TEST(Threads, AForkedChildRunsThreadedCalls) {
  const auto covered = [](std::size_t n) {
    std::vector<std::atomic<int>> seen(n);
    parallel_chunks(n, 64, 4, [&](std::size_t b, std::size_t e, std::size_t) {
      for (std::size_t i = b; i < e; ++i) ++seen[i];
    });
    return std::all_of(seen.begin(), seen.end(), [](const auto& s) { return s == 1; });
  };
  ASSERT_TRUE(covered(10'000));  // the helpers are waiting now
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);
    std::_Exit(covered(10'000) && covered(20'000) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(covered(10'000));
}

TEST(RunBeside, ThreadedRunsBothAtOnce) {
  std::atomic<bool> beside_started{false};
  std::atomic<bool> here_saw_beside{false};
  const auto wait_for = [](const std::atomic<bool>& flag) {
    for (int i = 0; i < 10000 && !flag.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flag.load();
  };
  std::thread::id beside_thread;
  run_beside(
      true,
      [&] {
        beside_thread = std::this_thread::get_id();
        beside_started = true;
      },
      [&] { here_saw_beside = wait_for(beside_started); });
  EXPECT_TRUE(here_saw_beside);
  EXPECT_NE(beside_thread, std::this_thread::get_id());
}

// Not threaded: here first, then beside, both on the calling thread.
TEST(RunBeside, UnthreadedRunsHereThenBesideOnTheCaller) {
  std::vector<std::string> order;
  std::thread::id beside_thread;
  run_beside(
      false,
      [&] {
        order.push_back("beside");
        beside_thread = std::this_thread::get_id();
      },
      [&] { order.push_back("here"); });
  EXPECT_EQ(order, (std::vector<std::string>{"here", "beside"}));
  EXPECT_EQ(beside_thread, std::this_thread::get_id());
}

// Failures come back after both have stopped; here's wins over beside's.
TEST(RunBeside, FailuresAreRethrownOnceBothHaveStopped) {
  for (bool threaded : {false, true}) {
    for (int failing : {1, 2, 3}) {  // 1: here, 2: beside, 3: both
      std::atomic<bool> beside_done{false};
      std::atomic<bool> here_done{false};
      try {
        run_beside(
            threaded,
            [&] {
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
              beside_done = true;
              if (failing & 2) throw std::runtime_error("beside");
            },
            [&] {
              here_done = true;
              if (failing & 1) throw std::logic_error("here");
            });
        ADD_FAILURE() << "nothing thrown, case " << failing;
      } catch (const std::logic_error& e) {
        EXPECT_NE(failing & 1, 0) << e.what();
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(failing, 2) << e.what();
      }
      EXPECT_TRUE(here_done) << failing;
      // Unthreaded, a failing here leaves beside unrun; threaded, it was
      // running and has been waited for.
      EXPECT_EQ(beside_done.load(), threaded || !(failing & 1)) << failing << threaded;
    }
  }
}

// A task beside the caller spreads its own work over the helpers.
TEST(RunBeside, BesideMayCallParallelChunks) {
  std::vector<std::atomic<int>> hits(5000);
  std::atomic<int> here_hits{0};
  run_beside(
      true,
      [&] {
        parallel_chunks(hits.size(), 40, 8, [&](std::size_t b, std::size_t e, std::size_t) {
          for (std::size_t i = b; i < e; ++i) hits[i].fetch_add(1);
        });
      },
      [&] { here_hits = 1; });
  for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
  EXPECT_EQ(here_hits.load(), 1);
}

}  // namespace
}  // namespace vof
