/*
 * Checks the argument count before converting either command-line number.
 */
#include "bandprofile/arguments.h"

#include "common/number_argument.h"

namespace vof::bandprofile {

std::optional<Arguments> parse_arguments(int argc, const char* const* argv) {
  if (argc != 3) return std::nullopt;
  // Braced initialisers run left to right, so a bad HALF_WIDTH is met before DISTANCE_SCALE.
  return Arguments{number_argument("HALF_WIDTH", argv[1], usage_text),
                   number_argument("DISTANCE_SCALE", argv[2], usage_text)};
}

}  // namespace vof::bandprofile
