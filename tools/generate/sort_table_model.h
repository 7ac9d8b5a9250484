#pragma once

// A table for the keyed line sorter: a header whose first word names the
// key column (3), then data lines with an identifier, a group word, the key,
// a count and a score. Keys mix decimals, small integers that repeat
// (equal keys), exponent forms and a few recurring values.

#include <cstdint>
#include <string>

namespace vof::generate {

inline constexpr int sort_key_column = 3;

std::string sort_table_header();

void append_sort_line(std::string& out, std::uint64_t seed, std::uint64_t index);

}  // namespace vof::generate
