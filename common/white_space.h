#pragma once

// White space as the C library sees it in the "C" locale (isspace, the
// blank in "%lf ", the skipping at the start of strtod): the one definition
// every reader of numbers and words uses, so that they all agree where a
// token ends.

namespace vof {

constexpr bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// White space within one line: all of the above but the line break.
constexpr bool is_blank(char c) { return c != '\n' && is_white_space(c); }

}  // namespace vof
