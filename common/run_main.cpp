#include "common/run_main.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common/tool_error.h"

namespace vof {

namespace {
void report(std::string_view program, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               message.c_str());
}
}  // namespace

int run_main(std::string_view program, const std::function<int()>& run) {
  try {
    const int status = run();
    if (std::fflush(stdout) != 0) {
      report(program, "cannot write standard output");
      return 1;
    }
    return status;
  } catch (const ToolError& e) {
    report(program, e.what());
  } catch (const std::bad_alloc&) {
    report(program, "out of memory");
  } catch (const std::exception& e) {
    report(program, e.what());
  }
  return 1;
}

}  // namespace vof
