#include "common/threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vof {

namespace {

// Helper threads kept between calls of parallel_chunks. A run on a large
// table makes a hundred or more such calls (one per block read, per
// partition pass, per stage), and starting and joining the threads at each
// would add up (docs/performance.md), so the helpers wait for the next call
// instead of ending. One call has them at a time; a call made while they are
// taken (a nested one, or one from another thread) starts threads of its own
// for that call.
// They hold no data between calls, only the threads themselves.
//
// A child of fork() has only the thread that forked: the helpers stay in
// the parent, and the locks may be held there by threads the child does not
// have. So the child starts with an empty pool of its own (its first call
// starts its helpers), leaving the parent's handles unused: they are never
// joined nor destroyed in the child.
class HelperPool {
 public:
  static HelperPool& shared() {
    static HelperPool pool;
    return pool;
  }

  ~HelperPool() {
    {
      const std::lock_guard hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Runs `task` on `helpers` helper threads while the caller runs it too,
  // and returns once every helper has finished it; false, having run
  // nothing, when another call has the helpers.
  bool try_run(std::size_t helpers, const std::function<void()>& task) {
    std::unique_lock taken(taken_, std::try_to_lock);
    if (!taken.owns_lock()) return false;
    {
      std::unique_lock hold(lock_);
      while (threads_.size() < helpers) {
        try {
          const std::size_t index = threads_.size();
          threads_.emplace_back([this, index] { serve(index); });
        } catch (const std::system_error&) {
          break;  // fewer helpers, same chunks, same result
        }
      }
      task_ = &task;
      wanted_ = std::min(helpers, threads_.size());
      finished_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    task();
    std::unique_lock hold(lock_);
    done_.wait(hold, [this] { return finished_ == wanted_; });
    task_ = nullptr;
    return true;
  }

 private:
  struct Fresh {};
  explicit HelperPool(Fresh) {}
  HelperPool() { ::pthread_atfork(nullptr, nullptr, &start_afresh_in_child); }

  static void start_afresh_in_child() {
    // The storage is reused without the destructor, which would join
    // threads that are not here; the new pool is destroyed at exit instead.
    ::new (static_cast<void*>(&shared())) HelperPool(Fresh{});
  }

  void serve(std::size_t index) {
    std::uint64_t seen = 0;
    std::unique_lock hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (index >= wanted_) continue;
      const std::function<void()>* task = task_;
      hold.unlock();
      (*task)();
      hold.lock();
      if (++finished_ == wanted_) done_.notify_one();
    }
  }

  std::mutex taken_;  // held by the call that has the helpers
  std::mutex lock_;   // guards everything below
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void()>* task_ = nullptr;
  std::uint64_t generation_ = 0;
  std::size_t wanted_ = 0;
  std::size_t finished_ = 0;
  bool stopping_ = false;
};

}  // namespace

void parallel_chunks(std::size_t n, std::size_t chunks, int threads,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
  if (chunks == 0) return;
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  // Never throws: a failing chunk is kept for the caller.
  const std::function<void()> run = [&] {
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
  const std::size_t helpers =
      threads > 1 ? std::min<std::size_t>(static_cast<std::size_t>(threads) - 1, chunks - 1) : 0;
  if (helpers == 0) {
    run();
  } else if (!HelperPool::shared().try_run(helpers, run)) {
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < helpers; ++i) {
      try {
        pool.emplace_back(run);
      } catch (const std::system_error&) {
        break;  // fewer threads, same chunks, same result
      }
    }
    run();
    for (auto& t : pool) t.join();
  }
  if (failure) std::rethrow_exception(failure);
}

void run_beside(bool threaded, const std::function<void()>& beside,
                const std::function<void()>& here) {
  std::exception_ptr beside_failure;
  const auto run_guarded = [&] {
    try {
      beside();
    } catch (...) {
      beside_failure = std::current_exception();
    }
  };
  std::thread thread;
  if (threaded) {
    try {
      thread = std::thread(run_guarded);
    } catch (const std::system_error&) {
      // No thread: both run here, one after the other.
    }
  }
  // Joins on every way out, a throwing `here` included.
  struct Joiner {
    std::thread& thread;
    ~Joiner() {
      if (thread.joinable()) thread.join();
    }
  } joiner{thread};
  here();
  if (!thread.joinable()) run_guarded();
  if (thread.joinable()) thread.join();
  if (beside_failure) std::rethrow_exception(beside_failure);
}

}  // namespace vof
