#include "common/threads.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vof {

int parse_thread_count(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return 0;
  return value;
}

int configured_thread_count() {
  if (const char* text = std::getenv(thread_count_variable.data())) {
    if (const int n = parse_thread_count(text); n > 0) return n;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

void parallel_chunks(std::size_t n, std::size_t chunks, int threads,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
  if (chunks == 0) return;
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  auto run = [&] {
    for (;;) {
      const std::size_t c = next.fetch_add(1);
      if (c >= chunks || failed.load()) return;
      try {
        work(c * n / chunks, (c + 1) * n / chunks, c);
      } catch (...) {
        if (!failed.exchange(true)) failure = std::current_exception();
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  const std::size_t helpers =
      threads > 1 ? std::min<std::size_t>(static_cast<std::size_t>(threads) - 1, chunks - 1) : 0;
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      pool.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // fewer threads, same chunks, same result
    }
  }
  run();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vof
