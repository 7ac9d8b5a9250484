// How many threads a run uses, apart from the pool that runs them, so that a
// program on one thread checks VOF_THREADS without the pool.

#include <charconv>
#include <cstdlib>
#include <thread>

#include "common/threads.h"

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

}  // namespace vof
