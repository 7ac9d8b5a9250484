#pragma once

// The command line of vof-distance:
//   vof-distance [--to cells|surface] [--input FILE] [--output FILE] MAX_DISTANCE
// Options may come in any order, before or after MAX_DISTANCE (a number,
// read as strtod reads it, which may be negative; `--` ends the options).
// Anything else is a UsageError (status 2), found before any file is touched.

#include <string>
#include <string_view>

#include "common/standard_options.h"
#include "vof_distance/pipeline.h"

namespace vof::distance {

inline constexpr std::string_view program_name = "vof-distance";

inline constexpr std::string_view usage_text =
    "vof-distance [--to cells|surface] [--input FILE] [--output FILE] MAX_DISTANCE";

inline constexpr ProgramText program_text = {
    "vof-distance", usage_text,
    "Reads the nine-column table 'input' (x y z u v w weight phase area), takes\n"
    "as interface vectors every row whose phase is neither -1 nor 1 nor NaN,\n"
    "wherever it lies, computes every row's signed distance to the interface, and\n"
    "writes the rows within MAX_DISTANCE of it, in ascending order of that distance\n"
    "(equal distances in table order), to 'output' (u v w weight distance), the\n"
    "layout of gapfinder.out's distance file.\n"
    "\n"
    "  --to cells     the distance to the nearest interface row's centre in three\n"
    "                 dimensions, times the row's phase (the default)\n"
    "  --to surface   the distance to the interface reconstructed from the volume\n"
    "                 fractions in the phase column (2f - 1)\n"
    "  --input FILE   read FILE instead of 'input'\n"
    "  --output FILE  write FILE instead of 'output'\n"
    "  MAX_DISTANCE   the largest absolute distance written\n"
    "\n"
    "Standard output: the row, interface vector and distance counts as\n"
    "gapfinder.out prints them, the interface area total and the count of rows of\n"
    "NaN phase (their distance is NaN; they are never written). With no interface\n"
    "vector every distance is infinite, nothing is written, and a warning says so.\n"
    "The output is replaced only when the run succeeds. VOF_THREADS sets the\n"
    "number of threads (default: every core); the bytes do not depend on it.\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (with a message on standard\n"
    "error), 2 on wrong arguments or settings.\n"};

struct Arguments {
  Target target = Target::cells;
  std::string input = "input";
  std::string output = "output";
  double max_distance = 0.0;
};

// Throws UsageError (with the usage line) for anything it cannot take.
Arguments parse_arguments(int argc, const char* const* argv);

}  // namespace vof::distance
