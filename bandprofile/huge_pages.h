#pragma once

// Room for the bins' members, taken in blocks of one huge page each. The
// members of a large ensemble are written once, front to back, and the first
// touch of every 4 KiB page would cost a fault of its own; on 2 MiB pages
// the faults are 512 times fewer and the exit unmaps them just as quickly.
// Huge pages are only a hint: without them the result is the same.

#include <cstddef>
#include <memory>

namespace vof::bandprofile {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Frees what allocate_aligned gave, with the alignment it was taken with.
struct AlignedFree {
  std::size_t alignment = alignof(std::max_align_t);
  void operator()(void* data) const;
};

using AlignedBytes = std::unique_ptr<void, AlignedFree>;

// `bytes` of uninitialised memory at an address that is a multiple of
// `alignment` (a power of two); throws std::bad_alloc when there is none.
AlignedBytes allocate_aligned(std::size_t bytes, std::size_t alignment);

// Asks for huge pages for the whole pages inside [data, data + bytes).
void advise_huge_pages(const void* data, std::size_t bytes);

}  // namespace vof::bandprofile
