#pragma once

// Doubles compared and made by their bits: equal results must be equal to
// the last bit and the NaN's sign, so tests compare bit patterns, and they
// make NaN the way the programs' arithmetic does (0/0, a negative NaN here).

#include <bit>
#include <cstdint>

namespace vof::test_support {

inline std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

inline double nan_value() {
  volatile double zero = 0.0;
  return zero / zero;
}

}  // namespace vof::test_support
