#pragma once

// The key of a line: the number at the start of its key text, exactly as
// strtod reads it there (leading white space skipped, hex, inf and nan
// forms, a leading '+', overflow to infinity). Text after the number does
// not matter ("5kg" is 5); text that does not begin with a number has none.

#include <optional>
#include <string_view>

#include "keyorder/key_number_plain.h"

namespace vof::keyorder {

// Fast form: std::from_chars for the common decimal shape, strtod for
// everything else, so the value is always strtod's.
std::optional<double> parse_key(std::string_view text);

}  // namespace vof::keyorder
