/*
 * Turns the command line into two numbers, or into no value when the count is wrong, and reports
 * that case with a usage line.
 */
#include "gapfinder/arguments.h"

#include <string>

#include "common/argument_count.h"
#include "common/number_argument.h"

namespace vof::gapfinder {

std::optional<Arguments> parse_arguments(int argc, const char* const* argv) {
  // argc counts the program name, so 4 means three operands.
  if (argc != 4) return std::nullopt;
  return Arguments{number_argument("Z_SPACING", argv[1], usage_text),
                   number_argument("MAX_DISTANCE", argv[2], usage_text)};
}

int report_argument_count(std::string_view program) {
  const std::string usage = std::string(program) + " " + std::string(usage_operands);
  return vof::report_argument_count(argument_count_message, usage);
}

}  // namespace vof::gapfinder
