#pragma once

// A table for the keyed line sorter: a header whose first word names the
// key column (3), then data lines with an identifier, a group word, the key,
// a count and a score. Keys mix decimals, small integers that repeat
// (equal keys), exponent forms and a few recurring values. Wider tables, as
// some users' are, get a trailing note word that pads each line.

#include <cstdint>
#include <string>

namespace vof::generate {

inline constexpr int sort_key_column = 3;

std::string sort_table_header();

// The longest data line, newline included, that the sorter keeps whole.
inline constexpr int longest_sort_line = 999;

// With `line_bytes` > 0, a line shorter than that many bytes (newline
// included) ends in a note word of letters that brings it to that length;
// the fields before it, and so the keys, are the same with or without it.
void append_sort_line(std::string& out, std::uint64_t seed, std::uint64_t index,
                      int line_bytes = 0);

}  // namespace vof::generate
