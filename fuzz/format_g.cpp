// "%g" formatting in memory, against the C library's snprintf: every eight
// bytes of the input, at every offset, taken as a double's bits.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/number_format.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + sizeof(double) <= size; ++at) {
    double v;
    std::memcpy(&v, data + at, sizeof v);
    char fast[vof::max_g_chars];
    const std::size_t n = static_cast<std::size_t>(vof::format_g(fast, v) - fast);
    char expected[64];
    const int m = std::snprintf(expected, sizeof expected, "%g", v);
    vof::fuzz::check(
        m >= 0 && n == static_cast<std::size_t>(m) && std::memcmp(fast, expected, n) == 0,
        "format_g differs from snprintf \"%g\"");
  }
  return 0;
}
