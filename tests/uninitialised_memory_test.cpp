#include "common/uninitialised_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "common/huge_pages.h"

namespace vof {
namespace {

bool on_huge_page_boundary(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) % huge_page_bytes == 0;
}

// Whether the system grants address space beyond its memory: not when it
// weighs every block (vm.overcommit_memory 2) or the address space is bounded.
bool address_space_beyond_memory_granted(std::size_t bytes) {
  std::ifstream policy("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  if (policy >> mode && mode == 2) return false;
  rlimit limit{};
  return ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         limit.rlim_cur > 2 * bytes;
}

TEST(ReservePages, GivesWritableRoomOnAHugePageBoundaryForOddSizes) {
  for (std::size_t bytes : {std::size_t{2}, page_bytes() + 1, huge_page_bytes - 8,
                            huge_page_bytes + 3 * page_bytes() + 5}) {
    auto* p = static_cast<unsigned char*>(reserve_pages(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(on_huge_page_boundary(p)) << bytes;
    p[0] = 1;
    p[bytes - 1] = 2;
    EXPECT_EQ(p[0] + p[bytes - 1], 3);
    release_pages(p, bytes);
  }
}

// A table is reserved for the most rows its file could hold; that bound may
// exceed the machine's memory while the rows that fill it do not.
TEST(ReservePages, GrantsMoreRoomThanTheMachineHasWhenLittleOfItIsWritten) {
  const auto pages = ::sysconf(_SC_PHYS_PAGES);
  ASSERT_GT(pages, 0);
  const std::size_t bytes = 2 * static_cast<std::size_t>(pages) * page_bytes();
  if (!address_space_beyond_memory_granted(bytes)) {
    GTEST_SKIP() << "this system weighs address space against its memory";
  }
  auto* p = static_cast<unsigned char*>(reserve_pages(bytes));
  ASSERT_NE(p, nullptr);
  for (std::size_t at : {std::size_t{0}, bytes / 2, bytes - 1}) p[at] = 7;
  EXPECT_EQ(p[0] + p[bytes / 2] + p[bytes - 1], 21);
  release_pages(p, bytes);
}

std::uint64_t value_at(std::size_t i) { return i * std::uint64_t{2654435761}; }

TEST(UninitialisedAllocator, VectorsOfSmallAndLargeBlocksKeepTheirValuesThroughGrowth) {
  std::vector<std::uint64_t, UninitialisedAllocator<std::uint64_t>> values;
  const std::size_t n = 3 * reserved_block_bytes / sizeof(std::uint64_t);
  for (std::size_t i = 0; i < n; ++i) values.push_back(value_at(i));
  bool same = true;
  for (std::size_t i = 0; i < n; ++i) same &= values[i] == value_at(i);
  EXPECT_TRUE(same);
  EXPECT_TRUE(on_huge_page_boundary(values.data()));
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values.back(), value_at(9));
}

// Whether the page holding `p` is in memory.
bool resident(const unsigned char* p) {
  const std::size_t page = page_bytes();
  auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) / page * page);
  unsigned char state = 0;
  return ::mincore(start, page, &state) == 0 && (state & 1) != 0;
}

// The pages are taken ahead only inside the range, whatever its ends, and
// on any thread count; what is written after keeps its value.
TEST(FaultInHugePages, TakesThePagesInsideTheRangeAndNoneOutside) {
  const std::size_t block = 12 * huge_page_bytes;
  for (int threads : {1, 3, 8}) {
    auto* p = static_cast<unsigned char*>(reserve_pages(block));
    const std::size_t from = huge_page_bytes / 2;
    const std::size_t to = block - huge_page_bytes / 2;
    fault_in_huge_pages(p + from, to - from, threads);
    for (std::size_t at = 0; at < block; at += huge_page_bytes) {
      const bool whole_inside = at >= from && at + huge_page_bytes <= to;
      EXPECT_EQ(resident(p + at), whole_inside) << at << " on " << threads << " threads";
    }
    EXPECT_FALSE(resident(p + block - page_bytes()));
    for (std::size_t at = from; at < to; at += 4093) p[at] = static_cast<unsigned char>(at);
    bool kept = true;
    for (std::size_t at = from; at < to; at += 4093)
      kept &= p[at] == static_cast<unsigned char>(at);
    EXPECT_TRUE(kept);
    release_pages(p, block);
  }
}

}  // namespace
}  // namespace vof
