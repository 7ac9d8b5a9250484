#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

#include "common/threads.h"
#include "common/uninitialised_memory.h"

namespace vof {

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
