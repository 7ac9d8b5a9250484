#pragma once

// How many threads the programs use, and a simple way to spread a range of
// independent work items over them. The count comes from the environment
// variable VOF_THREADS (a positive whole number); without it, every core.
// Results never depend on the count: work is split into chunks whose
// results are joined in order.

#include <cstddef>
#include <functional>
#include <string_view>

namespace vof {

inline constexpr std::string_view thread_count_variable = "VOF_THREADS";

// Parses a VOF_THREADS value; 0 when the text is not a positive whole number.
int parse_thread_count(std::string_view text);

// The configured count, at least 1.
int configured_thread_count();

// Calls work(begin, end, chunk) for `chunks` consecutive chunks of [0, n),
// chunk c covering [c * n / chunks, (c + 1) * n / chunks), on up to `threads`
// threads, and returns when all have finished. Falls back to running the
// remaining chunks in the calling thread when no thread can be started.
void parallel_chunks(std::size_t n, std::size_t chunks, int threads,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work);

}  // namespace vof
