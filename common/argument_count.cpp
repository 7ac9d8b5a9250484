/*
 * Flushes the message before writing the usage line, so the two keep that order where both streams
 * share one destination.
 */
#include "common/argument_count.h"

#include <cstdio>
#include <string>

namespace vof {

int report_argument_count(std::string_view message, std::string_view usage) {
  std::puts(std::string(message).c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "usage: %.*s\n", static_cast<int>(usage.size()), usage.data());
  return argument_count_status;
}

}  // namespace vof
