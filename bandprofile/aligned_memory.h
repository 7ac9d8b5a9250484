#pragma once

// Room for the bins' members, taken in blocks of one huge page each, so that
// the huge-page hint covers whole blocks.

#include <cstddef>
#include <memory>

#include "common/huge_pages.h"

namespace vof::bandprofile {

// Frees what allocate_aligned gave, with the alignment it was taken with.
struct AlignedFree {
  std::size_t alignment = alignof(std::max_align_t);
  void operator()(void* data) const;
};

using AlignedBytes = std::unique_ptr<void, AlignedFree>;

// `bytes` of uninitialised memory at an address that is a multiple of
// `alignment` (a power of two); throws std::bad_alloc when there is none.
AlignedBytes allocate_aligned(std::size_t bytes, std::size_t alignment);

}  // namespace vof::bandprofile
