#pragma once

// A numeric command-line argument. The value is the one atof gives, so
// every argument that worked before gives the same bits; but text that the
// conversion does not read whole (a decimal comma, a word, a unit) is
// refused instead of silently becoming 0 or a prefix of itself.

#include <string_view>

namespace vof {

// `text` converted as strtod converts it, when the conversion reads all of
// it but leading and trailing white space. Otherwise throws UsageError:
// "NAME is not a number: \"TEXT\"" with `usage` as its usage line.
double number_argument(std::string_view name, const char* text, std::string_view usage);

}  // namespace vof
