/*
 * Takes and frees aligned memory, the deleter carrying the alignment that the matching delete
 * needs, and separately hints that a range be backed by huge pages.
 */
#include "bandprofile/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace vof::bandprofile {

namespace {
constexpr std::uintptr_t small_page_bytes = 4096;
}  // namespace

void AlignedFree::operator()(void* data) const {
  ::operator delete (data, std::align_val_t{alignment});
}

AlignedBytes allocate_aligned(std::size_t bytes, std::size_t alignment) {
  return AlignedBytes(::operator new (bytes, std::align_val_t{alignment}), AlignedFree{alignment});
}

void advise_huge_pages(const void* data, std::size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // madvise refuses an unaligned start, so the range shrinks inward to whole pages: begin 5000
  // with 10000 bytes gives 8192 to 12288.
  const std::uintptr_t first = (begin + small_page_bytes - 1) & ~(small_page_bytes - 1);
  const std::uintptr_t end = (begin + bytes) & ~(small_page_bytes - 1);
  if (end <= first) return;
  // A refusal (no such support) changes nothing but speed.
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace vof::bandprofile
