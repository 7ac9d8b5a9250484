#pragma once

// The sizes of the system's memory pages, which the allocation of large
// blocks and the advice on huge pages both work in.

#include <cstddef>

namespace vof {

// The system's page size, as sysconf gives it.
std::size_t page_bytes();

// The size of a huge page: 2 MiB, as on x86-64 (and arm64 with 4 KiB pages).
inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

}  // namespace vof
