#pragma once

// Large blocks that are written before they are read, taken without being
// cleared: clearing a block the caller fills anyway costs a pass over its
// memory, and leaves the first touch of every page to the clearing rather
// than to the thread that fills it.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "common/page_sizes.h"

namespace vof {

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

// Blocks from this size on are taken by reserve_pages.
inline constexpr std::size_t reserved_block_bytes = std::size_t{2} << 20;

// `bytes` of address space whose pages take memory only when first written,
// starting on a huge-page boundary. The system grants it without weighing
// it against the memory it has: a table is reserved for the most rows its
// file's text could hold, several times the rows it holds, and on a machine
// with less memory than that bound a plain allocation is refused, leaving
// the table to grow by copies of itself. Throws std::bad_alloc when the
// address space is not there (or the system weighs every block all the same).
void* reserve_pages(std::size_t bytes);

// Gives back what reserve_pages(bytes) gave.
void release_pages(void* data, std::size_t bytes) noexcept;

// Leaves elements uninitialised when a container grows (a reader that
// writes every value of every element it adds would otherwise pay one more
// pass over the memory, on a single thread), and takes large blocks from
// reserve_pages, so that reserving far more than is filled costs nothing.
template <class T>
struct UninitialisedAllocator {
  using value_type = T;

  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= reserved_block_bytes) return static_cast<T*>(reserve_pages(bytes));
    return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= reserved_block_bytes) {
      release_pages(p, bytes);
    } else {
      ::operator delete (p, std::align_val_t{alignof(T)});
    }
  }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const UninitialisedAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace vof
