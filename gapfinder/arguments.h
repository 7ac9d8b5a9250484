#pragma once

// The command line: exactly three arguments, z_spacing and max_distance
// converted as atof converts them, and a third that must be present but is
// never looked at. A number that the conversion does not read whole is
// refused (UsageError) rather than taken as 0.

#include <optional>
#include <string_view>

#include "common/standard_options.h"

namespace vof::gapfinder {

// Printed with puts (which adds the last line break) on a wrong count.
inline constexpr std::string_view argument_count_message =
    "\nSome of the arguments to `gapfinder.out' missing\n!!!Terminating!!!";

// The operands of the usage line, after the name of the program that prints it.
inline constexpr std::string_view usage_operands = "Z_SPACING MAX_DISTANCE IGNORED";
inline constexpr std::string_view usage_text = "gapfinder.out Z_SPACING MAX_DISTANCE IGNORED";

inline constexpr ProgramText program_text = {
    "gapfinder.out", usage_text,
    "Reads the nine-column table 'input' (x y z u v w weight phase area) in the\n"
    "working directory, computes every row's signed distance to the nearest\n"
    "interface row, and writes the rows within MAX_DISTANCE of the interface,\n"
    "in ascending order of that distance, to 'output' (u v w weight distance),\n"
    "and the x cut-off and the interface area to '_Area_ULeye'.\n"
    "\n"
    "  Z_SPACING     the z reach of the search for the nearest interface row\n"
    "                is 0.9 times this\n"
    "  MAX_DISTANCE  the largest absolute distance written to 'output'\n"
    "  IGNORED       must be present; its value is not used\n"
    "\n"
    "The outputs are replaced only when the run succeeds. VOF_THREADS sets the\n"
    "number of threads (default: every core).\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (with a message on standard\n"
    "error), 2 on wrong arguments or settings.\n"};

struct Arguments {
  double z_spacing;
  double max_distance;
};

// Empty when argc does not hold exactly three arguments after the program
// name; throws UsageError when Z_SPACING or MAX_DISTANCE is not a number.
std::optional<Arguments> parse_arguments(int argc, const char* const* argv);

// Writes the argument-count message and the usage line of `program`;
// returns the exit status.
int report_argument_count(std::string_view program);

}  // namespace vof::gapfinder
