#pragma once

// --help, -h and --version, which every program answers when one of them is
// its only argument: the text goes to standard output, the run ends with
// status 0, and no file is read, created or changed.

#include <string_view>

namespace vof {

inline constexpr std::string_view vof_tools_version = "1.0";

struct ProgramText {
  std::string_view name;         // "gapfinder.out"
  std::string_view usage;        // the usage line without "usage: "
  std::string_view description;  // what it reads, computes and writes, and its exit statuses
};

// Prints the help or the version and returns true when argv holds exactly
// one argument and it is one of the three; otherwise prints nothing.
bool answer_standard_option(int argc, const char* const* argv, const ProgramText& text);

}  // namespace vof
