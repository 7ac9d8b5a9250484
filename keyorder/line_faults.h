#pragma once

// Filtering the key lines that are not numbers. A data line that is empty or
// white space only carries no record, whatever its key line holds; any
// other data line without a number for a key is a fault: its key field is
// missing or is not a number.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "keyorder/key_stream.h"
#include "keyorder/keyed_line.h"
#include "keyorder/line_fault.h"

namespace vof::keyorder {

// Drops the records of blank data lines from `records` (one per data line,
// over `text`), or returns the first faulty line.
std::optional<LineFault> filter_bad_keys(std::string_view text, std::span<const BadKey> bad,
                                         std::vector<KeyedLine>& records);

}  // namespace vof::keyorder
