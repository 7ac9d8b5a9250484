#pragma once

// The stages of one keyorder run, in the working directory: read the key
// field number from the table's first word, pair every data line with its
// key through the two awk commands, sort, and put the sorted lines in place
// of the output file in one step.

#include <string_view>

namespace vof::keyorder {

inline constexpr std::string_view program_name = "keyorder";
inline constexpr const char* output_path = "sorted-ascending";

// A failure while writing or closing the output ends the run with this
// status (what a failed close has always meant to the calling shell).
inline constexpr int output_failure_status = 255;

// The fast run; returns the exit status. Arguments are ignored.
int run(int argc, const char* const* argv);

// The same behaviour through the plain forms of every stage.
int run_plain(int argc, const char* const* argv);

}  // namespace vof::keyorder
