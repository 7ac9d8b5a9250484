#pragma once

// The plain form of a line's key (key_number.h): strtod on a terminated
// copy of the key text.

#include <optional>
#include <string_view>

namespace vof::keyorder {

std::optional<double> parse_key_plain(std::string_view text);

}  // namespace vof::keyorder
