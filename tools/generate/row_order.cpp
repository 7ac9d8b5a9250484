#include "tools/generate/row_order.h"

#include <numeric>
#include <utility>

#include "tools/generate/splitmix64.h"

namespace vof::generate {

namespace {
// Uniform in [0, bound) without modulo bias worth speaking of (bound < 2^40).
std::uint64_t below(std::uint64_t& state, std::uint64_t bound) {
  const unsigned __int128 wide = static_cast<unsigned __int128>(splitmix64(state)) * bound;
  return static_cast<std::uint64_t>(wide >> 64);
}
}  // namespace

std::vector<std::uint64_t> shuffled_order(std::uint64_t count, std::uint64_t seed) {
  std::vector<std::uint64_t> order(count);
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  // A different stream from the rows' own numbers, so shuffling does not
  // correlate with the values in the rows.
  std::uint64_t state = seed ^ 0x5deece66dULL;
  for (std::uint64_t i = count; i > 1; --i) {
    std::swap(order[i - 1], order[below(state, i)]);
  }
  return order;
}

}  // namespace vof::generate
