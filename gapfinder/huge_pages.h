#pragma once

// Large tables are filled once, front to back; asking for huge pages cuts the
// cost of faulting their memory in by a factor of several. Only a hint: the
// result is the same without it.

#include <cstddef>

namespace vof::gapfinder {

void advise_huge_pages(const void* data, std::size_t bytes);

}  // namespace vof::gapfinder
