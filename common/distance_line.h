#pragma once

// One line of the distance file, the layout that both distance programs
// write and the statistics program reads: "%g %g %g %g %g\n" of u, v, w,
// weight and the signed distance, with printf's exact bytes.

#include <cstddef>
#include <string>

#include "common/number_format.h"

namespace vof {

// Enough room for one line.
inline constexpr std::size_t max_distance_line_chars = 5 * (max_g_chars + 1);

// Writes the line at `out` and returns its end; no terminating zero.
inline char* format_distance_line(char* out, double u, double v, double w, double weight,
                                  double distance) {
  for (const double value : {u, v, w, weight}) {
    out = format_g(out, value);
    *out++ = ' ';
  }
  out = format_g(out, distance);
  *out++ = '\n';
  return out;
}

inline void append_distance_line(std::string& text, double u, double v, double w, double weight,
                                 double distance) {
  char line[max_distance_line_chars];
  text.append(line, format_distance_line(line, u, v, w, weight, distance));
}

}  // namespace vof
