#pragma once

// Random text of numbers in the shapes printf writes them, for comparing
// the readers of numbers with the C library's own.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace vof::test_support {

// `count` numbers, each followed by one of `separators`. A third of the
// values are random bit patterns (NaNs, infinities, subnormals among them),
// the others lie within a few units or a thousand of zero, some scaled far
// up or down; each is printed in one of the conversions %g, %.17g, %a,
// %0.4f, %+.3e, %.25e, %.0f and %d.
std::string printed_numbers(std::mt19937_64& random, std::size_t count,
                            const std::vector<std::string>& separators = {" ", "\n", "\t"});

}  // namespace vof::test_support
