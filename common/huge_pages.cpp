#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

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

}  // namespace vof
