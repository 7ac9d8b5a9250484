#pragma once

// What bandprofile.out is told on its command line, and the names it
// works with: the program's name and texts, the fixed files in the working
// directory, and the two arguments.

#include <optional>
#include <string_view>

#include "common/standard_options.h"

namespace vof::bandprofile {

inline constexpr std::string_view program_name = "bandprofile.out";
inline constexpr const char* ensemble_path = "ensemble";
inline constexpr const char* statistics_path = "stats-output";

// Values per ensemble row: u, v, w, weight, distance.
inline constexpr int ensemble_columns = 5;

// Printed with puts (which adds the last line break) for a wrong argument
// count; the run then ends with status 2 before any file is touched.
inline constexpr const char* argument_count_message =
    "\nSome of the arguments to `bandprofile.out' missing\n!!!Terminating!!!";
inline constexpr const char* usage_text = "bandprofile.out HALF_WIDTH DISTANCE_SCALE";

inline constexpr ProgramText program_text = {
    program_name, usage_text,
    "Reads the five-column ensemble 'ensemble' (u v w weight distance) in the\n"
    "working directory, places every row by its signed distance into one of 13\n"
    "bins, and writes per bin its centre, the number of rows, and the weighted\n"
    "mean and root-mean-square deviation of u, v and w to 'stats-output'.\n"
    "\n"
    "  HALF_WIDTH      a bin reaches 1.1 times this on each side of its centre\n"
    "  DISTANCE_SCALE  the bin centres are fixed fractions of this length\n"
    "\n"
    "The output is replaced only when the run succeeds. VOF_THREADS sets the\n"
    "number of threads (default: every core).\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (with a message on standard\n"
    "error), 2 on wrong arguments or settings.\n"};

struct Arguments {
  double half_width = 0.0;
  double distance_scale = 0.0;
};

// Exactly two arguments after the program name, converted as atof converts
// them; nothing for any other count. Throws UsageError when an argument is
// not a number that the conversion reads whole.
std::optional<Arguments> parse_arguments(int argc, const char* const* argv);

}  // namespace vof::bandprofile
