#include "bandprofile/chunk_pool.h"

#include <algorithm>
#include <system_error>

namespace vof::bandprofile {

namespace {

// Writes one byte of every small page, so the kernel maps them all now.
void fault_in(void* data, std::size_t bytes) {
  auto* p = static_cast<volatile unsigned char*>(data);
  const std::size_t stride = page_bytes();
  for (std::size_t at = 0; at < bytes; at += stride) p[at] = 0;
}

}  // namespace

ChunkPool::ChunkPool(std::size_t chunk_bytes, std::size_t most_ready)
    : chunk_bytes_(chunk_bytes), most_ready_(most_ready) {
  ready_.reserve(most_ready_);  // so that handing a chunk over cannot fail
  try {
    supplier_ = std::thread([this] { supply(); });
  } catch (const std::system_error&) {
    // No thread to be had: every chunk is made by take()'s caller.
  }
}

ChunkPool::~ChunkPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_one();
  if (supplier_.joinable()) supplier_.join();
}

UninitialisedBytes ChunkPool::make(std::size_t chunk_bytes) {
  UninitialisedBytes chunk = allocate_uninitialised(chunk_bytes, huge_page_bytes);
  advise_huge_pages(chunk.get(), chunk_bytes);
  return chunk;
}

std::size_t ChunkPool::wanted_ready() const {
  return std::min(std::max<std::size_t>(taken_, 1), most_ready_);
}

UninitialisedBytes ChunkPool::take() {
  {
    std::lock_guard lock(mutex_);
    ++taken_;
    if (!ready_.empty()) {
      UninitialisedBytes chunk = std::move(ready_.back());
      ready_.pop_back();
      wanted_.notify_one();
      return chunk;
    }
  }
  wanted_.notify_one();
  return make(chunk_bytes_);
}

void ChunkPool::supply() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wanted_.wait(lock, [&] { return stopping_ || ready_.size() < wanted_ready(); });
      if (stopping_) return;
    }
    UninitialisedBytes chunk;
    try {
      chunk = make(chunk_bytes_);
    } catch (const std::bad_alloc&) {
      return;  // the callers meet the shortage themselves
    }
    fault_in(chunk.get(), chunk_bytes_);
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(chunk));
  }
}

}  // namespace vof::bandprofile
