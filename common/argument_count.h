#pragma once

// The one failure the table programs report in their own fixed words: a
// wrong number of arguments. The fixed message goes to standard output, as
// scripts that watch these programs expect; a one-line usage naming each
// argument goes to standard error for the person at the terminal.

#include <string_view>

namespace vof {

// Exit status after the argument-count message.
inline constexpr int argument_count_status = 2;

// Writes `message` with puts (which adds the last line break), then
// "usage: USAGE" on standard error; returns argument_count_status.
int report_argument_count(std::string_view message, std::string_view usage);

}  // namespace vof
