#pragma once

#include <cstdint>

namespace vof::keyorder {

// One record: a line's key, and where the line lies in the text that holds
// every line once, whole. The sort moves these 24 bytes, never the lines.
struct KeyedLine {
  double key;
  std::uint64_t line_offset;
  std::uint64_t line_length;
};

}  // namespace vof::keyorder
