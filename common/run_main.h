#pragma once

// The programs' main() only maps run() to an exit status through this: a
// ToolError or any other failure is printed on standard error after the
// program's name and gives status 1; an allocation failure says so.

#include <functional>
#include <string_view>

namespace vof {

int run_main(std::string_view program, const std::function<int()>& run);

}  // namespace vof
