#include "common/uninitialised_memory.h"

#include <unistd.h>

#include <new>

namespace vof {

std::size_t page_bytes() {
  static const std::size_t bytes = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
  }();
  return bytes;
}

void AlignedFree::operator()(void* data) const {
  ::operator delete (data, std::align_val_t{alignment});
}

UninitialisedBytes allocate_uninitialised(std::size_t bytes, std::size_t alignment) {
  return UninitialisedBytes(::operator new (bytes, std::align_val_t{alignment}),
                            AlignedFree{alignment});
}

}  // namespace vof
