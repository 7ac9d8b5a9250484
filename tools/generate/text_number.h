#pragma once

// Appending numbers as text without printf: the samples are large, and
// std::to_chars gives the same text for the same value everywhere.

#include <string>

namespace vof::generate {

// Six significant digits in the shortest of fixed and exponent form, as "%g".
void append_g(std::string& out, double value);

// `decimals` digits after the point, as "%.<decimals>f".
void append_fixed(std::string& out, double value, int decimals);

void append_integer(std::string& out, long long value);

}  // namespace vof::generate
