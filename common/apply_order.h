#pragma once

// In-place application of a sort permutation, one cycle at a time, so that
// reordering a large table needs no second copy of it.

#include <cstdint>
#include <span>

namespace vof {

inline constexpr std::uint32_t order_done = 0xFFFFFFFFu;

template <class Row>
void apply_order(std::span<Row> rows, std::span<std::uint32_t> order) {
  const std::size_t n = rows.size();
  for (std::size_t start = 0; start < n; ++start) {
    if (order[start] == order_done) continue;
    if (order[start] == start) {
      order[start] = order_done;
      continue;
    }
    Row held = rows[start];
    std::size_t to = start;
    for (;;) {
      const std::uint32_t from = order[to];
      order[to] = order_done;
      if (from == start) {
        rows[to] = held;
        break;
      }
      rows[to] = rows[from];
      to = from;
    }
  }
}

}  // namespace vof
