#include "keyorder/key_number_plain.h"

#include <cstdlib>
#include <string>

namespace vof::keyorder {

std::optional<double> parse_key_plain(std::string_view text) {
  // strtod stops at a zero byte, as it does in a terminated copy.
  const std::string terminated(text);
  const char* begin = terminated.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  return value;
}

}  // namespace vof::keyorder
