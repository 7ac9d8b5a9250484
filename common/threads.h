#pragma once

// How many threads the programs use, and the two ways every program runs
// work on them: a range of independent work items spread over the threads
// (parallel_chunks), and one task beside the caller's own (run_beside). The count comes from the
// environment variable VOF_THREADS (a positive whole number); without it, every core. Results never
// depend on the count: work is split into chunks whose results are joined in order.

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

// Runs `beside` on a thread of its own while the calling thread runs `here`,
// and returns once both have finished: for one task that overlaps the
// caller's own work (a parse beside the delivery of the block before, a
// pipe read beside another, one side of a split beside the other), where
// parallel_chunks splits one piece of work. `beside` may itself call
// parallel_chunks and gets its helpers. Unless `threaded`, or when no
// thread can be started, `here` runs first and `beside` after it on the
// calling thread. An exception from `here` is rethrown, else one from
// `beside`, always after both have stopped.
void run_beside(bool threaded, const std::function<void()>& beside,
                const std::function<void()>& here);

}  // namespace vof
