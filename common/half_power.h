#pragma once

// pow(v, 0.5) as the C library computes it, at the cost of a square root.
//
// The library's pow is not correctly rounded: its result may be the other
// neighbour of the exact root when that root lies very close to the midpoint
// between two doubles (its error bound is little more than half a unit in the
// last place; on 200 million random values it differed from the correctly
// rounded root only where the exact root was more than 0.49 units from that
// root, in 0.085% of them). sqrt is correctly rounded.
// So where the exact root is within 0.45 units of sqrt's result, both give
// that result, and sqrt's is returned: the library states a worst-case error
// of 0.54 units for pow, and 0.45 + 0.54 stays below the unit to either
// neighbour. (Below a power of two the lower neighbour is half a unit
// away, but a correctly rounded root is a power of two only for an exact
// root at or above it.) Everywhere else, and for zero, subnormal, huge,
// infinite, negative and NaN values, pow itself decides. (A margin of 0.4
// left a fifth of all values to pow, 0.45 leaves a tenth.)

#include <bit>
#include <cmath>
#include <cstdint>

namespace vof {

// v - root * root, exactly, for a correctly rounded root of v in
// [2^-900, 2^1000], where no partial product below overflows or falls
// into the subnormal numbers: that residual is itself a double. The same as
// fma(-root, root, v), without the library call that fma is where the build
// does not assume the instruction: root * root is p + e exactly (Dekker's
// product on root split into two halves of 26 bits), v - p is exact (p lies
// within a factor of two of v), and so is the last subtraction, whose exact
// result is a double.
inline double root_residual(double v, double root) {
  const double split = 0x1p27 + 1;
  const double c = split * root;
  const double high = c - (c - root);
  const double low = root - high;
  const double p = root * root;
  const double e = ((high * high - p) + 2 * high * low) + low * low;
  return (v - p) - e;
}

inline double half_power(double v) {
  // (False for NaN.) The range of root_residual.
  if (v >= 0x1p-900 && v <= 0x1p1000) {
    const double root = std::sqrt(v);
    const double residual = root_residual(v, root);
    // The unit in the last place of the root: its power of two, 52 binary
    // places down.
    const double unit = std::bit_cast<double>(
        (std::bit_cast<std::uint64_t>(root) & 0x7ff0000000000000ull) - (std::uint64_t{52} << 52));
    // The exact root is root + residual / (2 root), to far better than the
    // margin: within 0.45 units when |residual| < 0.9 root unit.
    if (std::fabs(residual) < 0.9 * root * unit) return root;
  }
  return std::pow(v, 0.5);
}

}  // namespace vof
