#pragma once

// Faults in the stores' large chunks ahead of need, on a thread of its own.
// The first touch of fresh memory costs the kernel a page clear per page,
// and the reading thread that places the rows is the one every other thread
// waits for: with chunks made ready here, its writes land in memory that is
// already there. Only speed depends on it: a chunk that is not ready yet is
// made by the caller.
//
// The one thread in the programs that is not run through parallel_chunks:
// it works beside the reading for the whole of it, where parallel_chunks
// runs a piece of work and returns. It is kept for what it saves on a large
// ensemble on many threads (docs/performance.md).

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "common/huge_pages.h"
#include "common/uninitialised_memory.h"

namespace vof::bandprofile {

class ChunkPool {
 public:
  // Chunks of `chunk_bytes`, on huge pages; at most `most_ready` of them are
  // kept ready at a time.
  ChunkPool(std::size_t chunk_bytes, std::size_t most_ready);
  ~ChunkPool();  // stops the thread and frees the chunks not taken
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // A chunk of chunk_bytes at a huge-page boundary, usually faulted in.
  UninitialisedBytes take();

  // A chunk made by the caller, as take() gives it when none is ready.
  static UninitialisedBytes make(std::size_t chunk_bytes);

 private:
  void supply();
  // How many to keep ready: as many as were taken so far, up to most_ready,
  // so that a small ensemble is not given memory it never uses.
  std::size_t wanted_ready() const;

  const std::size_t chunk_bytes_;
  const std::size_t most_ready_;
  std::vector<UninitialisedBytes> ready_;  // guarded by mutex_
  std::size_t taken_ = 0;                  // guarded by mutex_
  bool stopping_ = false;                  // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::thread supplier_;
};

}  // namespace vof::bandprofile
