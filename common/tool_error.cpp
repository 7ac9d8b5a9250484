/*
 * Builds the text from the error number passed in, never reading errno itself.
 */
#include "common/tool_error.h"

#include <cstring>

namespace vof {

std::string describe_errno(const std::string& what, const std::string& path, int error_number) {
  return what + " '" + path + "': " + std::strerror(error_number);
}

}  // namespace vof
