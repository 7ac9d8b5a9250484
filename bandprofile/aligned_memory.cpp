/*
 * Pairs aligned operator new with aligned operator delete; the deleter carries the alignment, so
 * both get the same value.
 */
#include "bandprofile/aligned_memory.h"

#include <new>

namespace vof::bandprofile {

void AlignedFree::operator()(void* data) const {
  ::operator delete (data, std::align_val_t{alignment});
}

AlignedBytes allocate_aligned(std::size_t bytes, std::size_t alignment) {
  return AlignedBytes(::operator new (bytes, std::align_val_t{alignment}), AlignedFree{alignment});
}

}  // namespace vof::bandprofile
