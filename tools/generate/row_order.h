#pragma once

// The order in which rows are written: natural, or a seeded shuffle.

#include <cstdint>
#include <vector>

namespace vof::generate {

// A permutation of 0..count-1 from a Fisher-Yates shuffle driven by
// splitmix64 with the given seed.
std::vector<std::uint64_t> shuffled_order(std::uint64_t count, std::uint64_t seed);

}  // namespace vof::generate
