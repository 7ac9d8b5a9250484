#pragma once

// Sums and products whose NaN results do not depend on the compiler. When
// both operands of an addition or multiplication are NaN, the hardware
// returns one of the two, chosen by the order in which the compiler happens
// to place them; the sign of that NaN reaches the output ("nan" or "-nan").
// These forms fix the choice to the left operand, as the formula is written,
// so every build and every code path prints the same bytes.

#include <cmath>

namespace vof::bandprofile {

// a + b; a NaN a wins over a NaN b.
inline double add_left(double a, double b) { return std::isnan(a) ? a : a + b; }

// a x b; a NaN a wins over a NaN b.
inline double multiply_left(double a, double b) { return std::isnan(a) ? a : a * b; }

}  // namespace vof::bandprofile
