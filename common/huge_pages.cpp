#include "common/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "common/page_sizes.h"
#include "common/threads.h"

namespace vof {

namespace {

// Memory the system holds free, not counting what it could make free by
// dropping cached files.
std::size_t free_memory_bytes() {
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  return pages > 0 ? static_cast<std::size_t>(pages) * page_bytes() : 0;
}

}  // namespace

void advise_huge_pages(const void* data, std::size_t bytes) {
  // The advice applies to whole pages inside the block.
  const std::uintptr_t page_bytes = vof::page_bytes();
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page_bytes - 1) & ~(page_bytes - 1);
  const std::uintptr_t end = (begin + bytes) & ~(page_bytes - 1);
  if (end <= first) return;
  // A refusal (no such support, a small block) changes nothing but speed.
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void fault_in_huge_pages(void* data, std::size_t bytes, int threads) {
  bytes = std::min(bytes, free_memory_bytes() / 2);
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
  const std::uintptr_t end = (begin + bytes) & ~(huge_page_bytes - 1);
  if (end <= first) return;
  const std::size_t pages = (end - first) / huge_page_bytes;
  auto* bytes_at = reinterpret_cast<volatile unsigned char*>(first);
  parallel_chunks(pages, pages, threads, [&](std::size_t p, std::size_t, std::size_t) {
    bytes_at[p * huge_page_bytes] = 0;
  });
}

}  // namespace vof
