#pragma once

// The stages of one keyorder run, in the working directory: read the key
// field number from the table's first word, pair every data line with its
// key through the two awk commands, sort, and put the sorted lines in place
// of the output file in one step.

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

// The fast run; returns the exit status. Arguments other than a lone
// --help, -h or --version are ignored.
int run(int argc, const char* const* argv);

// The same behaviour through the plain form of every stage, with messages
// under the plain program's name.
int run_plain(int argc, const char* const* argv);

}  // namespace vof::keyorder
