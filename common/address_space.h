#pragma once

// Address space a run takes beside its data. Some clusters limit a job's
// address space (`ulimit -v`, set through the scheduler) rather than its
// resident memory, and there every block of address space counts, touched
// or not. Two of them grow with the thread count, not with the data:
// - the C library's allocator gives each thread that allocates an arena of
//   its own, 64 MiB of address space each (128 MiB while it is aligned);
//   on 15 threads that was a gigabyte for a table of 150 MB. The threads
//   allocate little and seldom (the parse's rooms are kept and reused, the
//   tables are taken once), so one arena for all costs no measurable time;
// - each thread's stack takes the process's stack limit (8 MiB here), far
//   more than any thread of these programs uses; 2 MiB, the C library's own
//   default where the limit is unlimited, leaves ample room.

#include <cstddef>

namespace vof {

inline constexpr std::size_t thread_stack_bytes = std::size_t{2} << 20;

// Sets both for the whole process; called once, before any thread starts.
// Only a setting of the allocator and of new threads: results never change.
void limit_address_space_use();

}  // namespace vof
