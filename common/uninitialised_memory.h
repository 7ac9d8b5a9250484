#pragma once

// Large blocks that are written before they are read, taken without being
// cleared: clearing a block the caller fills anyway costs a pass over its
// memory, and leaves the first touch of every page to the clearing rather
// than to the thread that fills it.

#include <cstddef>
#include <memory>

namespace vof {

// The system's page size, as sysconf gives it.
std::size_t page_bytes();

// Frees what allocate_uninitialised gave, with the alignment it was taken with.
struct AlignedFree {
  std::size_t alignment = alignof(std::max_align_t);
  void operator()(void* data) const;
};

using UninitialisedBytes = std::unique_ptr<void, AlignedFree>;

// `bytes` of uninitialised memory at an address that is a multiple of
// `alignment` (a power of two); throws std::bad_alloc when there is none.
UninitialisedBytes allocate_uninitialised(std::size_t bytes, std::size_t alignment);

// `n` uninitialised elements of a trivial type.
template <class T>
std::unique_ptr<T[]> uninitialised_array(std::size_t n) {
  return std::make_unique_for_overwrite<T[]>(n);
}

}  // namespace vof
