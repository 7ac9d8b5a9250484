#include "common/number_argument.h"

#include <cstdlib>
#include <string>

#include "common/messages.h"
#include "common/tool_error.h"
#include "common/white_space.h"

namespace vof {

double number_argument(std::string_view name, const char* text, std::string_view usage) {
  char* end = nullptr;
  // atof(text) is strtod(text, nullptr) but for errno, so the bits match.
  const double value = std::strtod(text, &end);
  while (end != text && is_white_space(*end)) ++end;
  if (end == text || *end != '\0') {
    throw UsageError(std::string(name) + " is not a number: " + in_quotes(text),
                     std::string(usage));
  }
  return value;
}

}  // namespace vof
