#pragma once

// Large tables are filled once, front to back; asking for huge pages cuts the
// cost of faulting their memory in by a factor of several (on 2 MiB pages the
// faults are 512 times fewer) and of giving it back at the end. Only a hint:
// the result is the same without it.
//
// The first run after other work has filled memory pays more for them: a free
// huge page must then be made by compacting memory, or, in a virtual machine
// that hands free memory back to its host, be brought back from the host
// (2 ms a huge page instead of 0.25 ms). On 4 KiB pages that run is no
// faster, since every later run is slower by the extra faults and the longer
// release of the table at exit.

#include <cstddef>

namespace vof {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Asks for huge pages for the whole pages inside [data, data + bytes).
void advise_huge_pages(const void* data, std::size_t bytes);

}  // namespace vof
