#include "gapfinder/arguments.h"

#include <cstdlib>
#include <string>

#include "common/argument_count.h"

namespace vof::gapfinder {

std::optional<Arguments> parse_arguments(int argc, const char* const* argv) {
  if (argc != 4) return std::nullopt;
  return Arguments{std::atof(argv[1]), std::atof(argv[2])};
}

int report_argument_count(std::string_view program) {
  const std::string usage = std::string(program) + " " + std::string(usage_operands);
  return vof::report_argument_count(argument_count_message, usage);
}

}  // namespace vof::gapfinder
