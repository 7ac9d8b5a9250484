#pragma once

// Large tables are filled once, front to back; asking for huge pages cuts the
// cost of faulting their memory in by a factor of several (on 2 MiB pages the
// faults are 512 times fewer) and of giving it back at the end. Only a hint:
// the result is the same without it.
//
// The first run after other work has filled memory pays more for them: a free
// huge page must then be made by compacting memory, or, in a virtual machine
// that hands free memory back to its host, be brought back from the host
// (several times as long; docs/performance.md). On 4 KiB pages that run is no
// faster, since every later run is slower by the extra faults and the longer
// release of the table at exit. What that run can do is take the fresh pages
// on all threads at once, ahead of the work that fills them
// (fault_in_huge_pages): taken by the work itself, a few slow pages in each
// step of a pipeline hold up every thread that waits for that step.

#include <cstddef>

#include "common/page_sizes.h"

namespace vof {

// Asks for huge pages for the whole pages inside [data, data + bytes).
void advise_huge_pages(const void* data, std::size_t bytes);

// Takes the pages of [data, data + bytes), an uninitialised block that
// nothing reads or writes meanwhile, from the system on `threads` threads at
// once, one write a huge page (a page the system does not give as a huge
// page is taken when it is first used). The bytes written hold nothing.
// Takes no more than half the memory the system holds free: beyond that it
// must first drop cached files or compact memory, which on all threads at
// once holds them all up, where pages taken as the work reaches them leave
// the system time to make room in the background.
void fault_in_huge_pages(void* data, std::size_t bytes, int threads);

}  // namespace vof
