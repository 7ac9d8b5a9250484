#pragma once

// pow(v, 0.5) as the C library computes it, at the cost of a square root.
//
// The library's pow is not correctly rounded: its result may be the other
// neighbour of the exact root when that root lies very close to the midpoint
// between two doubles (its error bound is little more than half a unit in the
// last place; on 200 million random values it differed from the correctly
// rounded root only where the exact root was more than 0.49 units from that
// root, in 0.085% of them). sqrt is correctly rounded.
// So where the exact root is within 0.4 units of sqrt's result, both give that
// result, and sqrt's is returned; everywhere else, and for zero, subnormal,
// huge, infinite, negative and NaN values, pow itself decides.

#include <bit>
#include <cmath>
#include <cstdint>

namespace vof::gapfinder {

inline double half_power(double v) {
  // (False for NaN.) Squares and roots in this range are normal numbers.
  if (v >= 0x1p-1000 && v <= 0x1p1000) {
    const double root = std::sqrt(v);
    // v - root^2, exactly: the residual of a correctly rounded root is a double.
    const double residual = std::fma(-root, root, v);
    // The unit in the last place of the root: its power of two, 52 binary
    // places down.
    const double unit = std::bit_cast<double>(
        (std::bit_cast<std::uint64_t>(root) & 0x7ff0000000000000ull) - (std::uint64_t{52} << 52));
    // The exact root is root + residual / (2 root), to far better than the
    // margin: within 0.4 units when |residual| < 0.8 root unit.
    if (std::fabs(residual) < 0.8 * root * unit) return root;
  }
  return std::pow(v, 0.5);
}

}  // namespace vof::gapfinder
