#pragma once

// Settling the key lines that are not numbers. A data line that is empty or
// white space only carries no record, whatever its key line holds; any
// other data line without a number for a key is a fault: its key field is
// missing or is not a number.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyorder/key_stream.h"
#include "keyorder/keyed_line.h"

namespace vof::keyorder {

struct LineFault {
  enum class Kind { missing_field, not_a_number };
  std::uint64_t data_line = 0;  // 0-based among the data lines
  Kind kind = Kind::missing_field;
  std::string text;  // quoted excerpt: the data line, or the key text
  bool operator==(const LineFault&) const = default;
};

// Drops the records of blank data lines from `records` (one per data line,
// over `text`), or returns the first faulty line.
std::optional<LineFault> settle_bad_keys(std::string_view text, std::span<const BadKey> bad,
                                         std::vector<KeyedLine>& records);

}  // namespace vof::keyorder
