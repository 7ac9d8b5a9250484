/*
 * Draws a value, prints it in one of eight shapes and appends a separator, over and over. Every
 * draw comes from the caller's generator, which moves on with each number.
 */
#include "tests/support/printed_numbers.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vof::test_support {
namespace {

double random_value(std::mt19937_64& random, std::size_t i) {
  if (i % 3 == 0) return std::bit_cast<double>(static_cast<std::uint64_t>(random()));
  const double v = std::uniform_real_distribution<double>(-1e3, 1e3)(random);
  // v lies within 1000 of zero, so the cases give magnitudes up to 2, 1e-5, 1e300 (still finite)
  // and 1000.
  switch (random() % 4) {
    case 0:
      return v / 500;
    case 1:
      return v * 1e-8;
    case 2:
      return v * 1e297;
    default:
      return v;
  }
}

void print(char* buffer, std::size_t size, int shape, double v) {
  switch (shape) {
    case 0:
      std::snprintf(buffer, size, "%g", v);
      break;
    case 1:
      std::snprintf(buffer, size, "%.17g", v);
      break;
    case 2:
      std::snprintf(buffer, size, "%a", v);
      break;
    case 3:
      // Without fmod a value such as 1e300 would need some 300 digits and be cut off by the
      // caller's 64-byte buffer.
      std::snprintf(buffer, size, "%0.4f", std::fmod(v, 1e6));
      break;
    case 4:
      std::snprintf(buffer, size, "%+.3e", v);
      break;
    case 5:
      std::snprintf(buffer, size, "%.25e", v);
      break;
    case 6:
      std::snprintf(buffer, size, "%.0f", std::fmod(v, 1e15));
      break;
    default:
      // fmod of an infinity or a NaN is NaN, whose conversion to int is undefined; finite values
      // end up below 1e6 in magnitude and fit.
      if (std::isfinite(v)) {
        std::snprintf(buffer, size, "%d", static_cast<int>(std::fmod(v, 1e6)));
      } else {
        std::snprintf(buffer, size, "%g", v);
      }
      break;
  }
}

}  // namespace

std::string printed_numbers(std::mt19937_64& random, std::size_t count,
                            const std::vector<std::string>& separators) {
  std::string text;
  char buffer[64];
  std::uniform_int_distribution<int> shape(0, 7);
  for (std::size_t i = 0; i < count; ++i) {
    print(buffer, sizeof buffer, shape(random), random_value(random, i));
    text += buffer;
    // The modulo needs at least one separator in the list.
    text += separators[random() % separators.size()];
  }
  return text;
}

}  // namespace vof::test_support
