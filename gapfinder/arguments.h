#pragma once

// The command line: exactly three arguments, z_spacing and max_distance
// converted as atof converts them (text that is not a number gives 0), and a
// third that must be present but is never looked at.

#include <optional>
#include <string_view>

namespace vof::gapfinder {

// Printed with puts (which adds the last line break) on a wrong count.
inline constexpr std::string_view argument_count_message =
    "\nSome of the arguments to `gapfinder.out' missing\n!!!Terminating!!!";

// The operands of the usage line, after the name of the program that prints it.
inline constexpr std::string_view usage_operands = "Z_SPACING MAX_DISTANCE IGNORED";

struct Arguments {
  double z_spacing;
  double max_distance;
};

// Empty when argc does not hold exactly three arguments after the program name.
std::optional<Arguments> parse_arguments(int argc, const char* const* argv);

// Writes the argument-count message and the usage line of `program`;
// returns the exit status.
int report_argument_count(std::string_view program);

}  // namespace vof::gapfinder
