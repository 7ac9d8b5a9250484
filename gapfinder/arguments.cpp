#include "gapfinder/arguments.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vof::gapfinder {

std::optional<Arguments> parse_arguments(int argc, const char* const* argv) {
  if (argc != 4) return std::nullopt;
  return Arguments{std::atof(argv[1]), std::atof(argv[2])};
}

int report_argument_count() {
  std::puts(std::string(argument_count_message).c_str());
  return argument_count_status;
}

}  // namespace vof::gapfinder
