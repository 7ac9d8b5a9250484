#pragma once

// The first faulty data line of a table: its key field is missing or is not
// a number.

#include <cstdint>
#include <string>

namespace vof::keyorder {

struct LineFault {
  enum class Kind { missing_field, not_a_number };
  std::uint64_t data_line = 0;  // 0-based among the data lines
  Kind kind = Kind::missing_field;
  std::string text;  // quoted excerpt: the data line, or the key text
  bool operator==(const LineFault&) const = default;
};

}  // namespace vof::keyorder
