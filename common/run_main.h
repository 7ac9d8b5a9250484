#pragma once

// Every program's main() is this around the program's run(): it first
// prepares the process (standard descriptors, signals; see
// process_start.h), then maps run() to an exit status. A UsageError is
// printed with the usage line and gives status 2; a ToolError or any other
// failure is printed on standard error after the program's name and gives
// status 1; an allocation failure says so.

#include <functional>
#include <string_view>

namespace vof {

int run_main(std::string_view program, const std::function<int()>& run);

}  // namespace vof
