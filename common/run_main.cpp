/*
 * Turns the outcome of `run`, returned or thrown, into one exit status, once the process has been
 * prepared.
 */
#include "common/run_main.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common/messages.h"
#include "common/process_start.h"
#include "common/tool_error.h"

namespace vof {

int run_main(std::string_view program, const std::function<int()>& run) {
  if (!prepare_process()) {
    print_message(program, "cannot set up standard descriptors and signals");
    return 1;
  }
  try {
    const int status = run();
    // Buffered output may fail only when flushed, so a full disk turns even a successful status
    // into 1.
    if (std::fflush(stdout) != 0) {
      print_message(program, "cannot write standard output");
      return 1;
    }
    return status;
  } catch (const UsageError& e) {
    print_message(program, e.what());
    if (!e.usage().empty()) std::fprintf(stderr, "usage: %s\n", e.usage().c_str());
    return usage_error_status;
  } catch (const ToolError& e) {
    print_message(program, e.what());
  } catch (const std::bad_alloc&) {
    print_message(program, "out of memory");
  } catch (const std::exception& e) {
    print_message(program, e.what());
  }
  // The last three handlers fall through to here; an exception not derived from std::exception
  // leaves the function instead.
  return 1;
}

}  // namespace vof
