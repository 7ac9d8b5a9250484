#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/format_comparison.h"

namespace vof::format_test {
namespace {

// About a hundred million values of each kind, spread over the cores; each
// thread has its own seed, so the run is the same on every machine.
TEST(FormatRandomLong, HundredMillionValuesMatchPrintf) {
  constexpr long values_per_kind = 100'000'000;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<long> mismatches{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      mismatches += mismatches_in_random_run(0x5eed0000 + t, values_per_kind / threads);
    });
  }
  for (auto& thread : pool) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace vof::format_test
