#pragma once

// The plain twins of format_g and format_fixed: the C library's own printf
// conversions, which define the bytes that the fast versions must produce.
// Too slow for the output files; kept for the tests and the benchmarks.

#include <cstdio>

#include "common/number_format.h"

namespace vof {

inline char* format_g_reference(char* out, double v) {
  char text[max_g_chars + 1];
  const int n = std::snprintf(text, sizeof text, "%g", v);
  for (int i = 0; i < n; ++i) out[i] = text[i];
  return out + n;
}

inline char* format_fixed_reference(char* out, double v, int decimals) {
  char text[max_fixed_chars + 1];
  const int n = std::snprintf(text, sizeof text, "%0.*f", decimals, v);
  for (int i = 0; i < n; ++i) out[i] = text[i];
  return out + n;
}

}  // namespace vof
