#pragma once

// What keyorder is told and the names it works with: it takes no argument
// but a lone --help, -h or --version (any other is ignored), reads the
// table in the working directory (awk_pipes.h's table_path) and writes
// sorted-ascending beside it.

#include <string_view>

#include "common/standard_options.h"

namespace vof::keyorder {

inline constexpr std::string_view program_name = "keyorder";
inline constexpr std::string_view plain_program_name = "keyorder-plain";
inline constexpr const char* output_path = "sorted-ascending";

inline constexpr ProgramText program_text = {
    program_name, "keyorder",
    "Sorts the data lines of 'input-to-sort' in the working directory by one of\n"
    "their fields, in ascending numeric order, and writes them to\n"
    "'sorted-ascending'. The first word of the file is the number of the key\n"
    "field (1 for the first field); the rest of that first line is not used.\n"
    "Arguments other than a lone --help, -h or --version are ignored.\n"
    "\n"
    "The output is replaced only when the run succeeds. VOF_THREADS sets the\n"
    "number of threads (default: every core).\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (with a message on standard\n"
    "error), 2 on a setting it cannot take, 255 when writing the output fails.\n"};

// A failure while writing or closing the output ends the run with this
// status, which callers take as a failed close of the output.
inline constexpr int output_failure_status = 255;

}  // namespace vof::keyorder
