#pragma once

// Large tables are filled once, front to back; asking for huge pages cuts the
// cost of faulting their memory in by a factor of several (on 2 MiB pages the
// faults are 512 times fewer). Only a hint: the result is the same without it.

#include <cstddef>

namespace vof {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Asks for huge pages for the whole pages inside [data, data + bytes).
void advise_huge_pages(const void* data, std::size_t bytes);

}  // namespace vof
