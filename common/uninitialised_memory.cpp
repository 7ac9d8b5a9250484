/*
 * Hands out raw blocks in two ways: through aligned operator new, or as an mmap region trimmed to
 * a huge-page boundary. Each release must repeat what the taking used, the alignment kept in the
 * deleter or the byte count passed to release_pages.
 */
#include "common/uninitialised_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "common/page_sizes.h"

namespace vof {

void AlignedFree::operator()(void* data) const {
  ::operator delete (data, std::align_val_t{alignment});
}

UninitialisedBytes allocate_uninitialised(std::size_t bytes, std::size_t alignment) {
  return UninitialisedBytes(::operator new (bytes, std::align_val_t{alignment}),
                            AlignedFree{alignment});
}

namespace {

std::size_t whole_pages(std::size_t bytes) {
  const std::size_t page = page_bytes();
  // With 4096-byte pages, 1 gives 4096, 4097 gives 8192 and 0 stays 0.
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* reserve_pages(std::size_t bytes) {
  const std::size_t size = whole_pages(bytes);
  // Room for one huge page more, so that the block can start on a boundary;
  // the unused ends are given back.
  const std::size_t room = size + huge_page_bytes;
  // Either sum can wrap round to a small number, which would map too little.
  if (size < bytes || room < size) throw std::bad_alloc();
  void* mapped = ::mmap(nullptr, room, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  // With 2 MiB huge pages, a mapping at 5 MiB starts the block at 6 MiB, leaving 1 MiB to unmap at
  // each end.
  const std::uintptr_t first = (begin + huge_page_bytes - 1) & ~std::uintptr_t{huge_page_bytes - 1};
  if (first > begin) ::munmap(mapped, first - begin);
  const std::size_t after = room - (first - begin) - size;
  if (after > 0) ::munmap(reinterpret_cast<void*>(first + size), after);
  return reinterpret_cast<void*>(first);
}

void release_pages(void* data, std::size_t bytes) noexcept {
  if (data != nullptr) ::munmap(data, whole_pages(bytes));
}

}  // namespace vof
