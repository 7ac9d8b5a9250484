#pragma once

// The three printf conversions that reach the output files, produced without
// printf: each writes exactly the bytes that snprintf with the same
// conversion writes in the "C" locale, "-nan", "inf" and "-0" included.

#include <cstddef>

namespace vof {

// Enough room for any "%g" text ("-1.23457e-308" is 13 characters).
inline constexpr std::size_t max_g_chars = 16;
// Enough room for any "%0.3f" or "%0.4f" text (up to 309 integer digits).
inline constexpr std::size_t max_fixed_chars = 330;

// Writes printf("%g", v) at out and returns the end; no terminating zero.
char* format_g(char* out, double v);

// Writes printf("%0.<decimals>f", v) at out, decimals 0..9, and returns the end.
char* format_fixed(char* out, double v, int decimals);

}  // namespace vof
