/*
 * Counts how many pages of an address range are present by reading their entries from the kernel's
 * page map.
 */
#include "tests/support/resident_pages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vof::test_support {

long resident_pages(const char* first, const char* last) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::FILE* map = std::fopen("/proc/self/pagemap", "rb");
  if (map == nullptr) return -1;
  const auto first_page = reinterpret_cast<std::uintptr_t>(first) / page;
  // Rounded up while the first page is rounded down: with 4096-byte pages, [4095, 4097) covers
  // pages 0 and 1.
  const auto last_page = (reinterpret_cast<std::uintptr_t>(last) + page - 1) / page;
  const std::size_t pages = last_page - first_page;
  std::vector<std::uint64_t> entries(pages);
  // Entries are 8 bytes each, indexed by virtual page number.
  const bool read = std::fseek(map, static_cast<long>(first_page * 8), SEEK_SET) == 0 &&
                    std::fread(entries.data(), 8, pages, map) == pages;
  std::fclose(map);
  if (!read) return -1;
  return static_cast<long>(
      std::count_if(entries.begin(), entries.end(), [](std::uint64_t e) { return e >> 63; }));
}

}  // namespace vof::test_support
