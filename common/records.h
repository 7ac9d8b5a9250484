#pragma once

#include <cstdint>

namespace vof {

// One record of the keyed line sorter: the key, and where its line lies in
// the sorter's text buffer (lines are kept once, whole, in one buffer).
struct KeyedLine {
  double key;
  std::uint64_t line_offset;
  std::uint64_t line_length;
};

}  // namespace vof
