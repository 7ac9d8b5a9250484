/*
 * Builds each line from a RowRandom seeded for its index. The draws follow the order of the
 * fields, so adding, dropping or moving one changes what comes after it in every line for a given
 * seed. Padding draws last and thus leaves the fields alone.
 */
#include "tools/generate/sort_table_model.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "tools/generate/splitmix64.h"
#include "tools/generate/text_number.h"

namespace vof::generate {

namespace {

// Out of 100 kinds, 60 give decimals, 20 small integers, 12 exponent forms with exponents from -8
// to 8, and 8 a recurring text.
void append_key(std::string& out, RowRandom& random) {
  const std::uint64_t kind = random.bits() % 100;
  if (kind < 60) {
    append_fixed(out, 2000.0 * random.uniform() - 1000.0, 4);
  } else if (kind < 80) {
    append_integer(out, static_cast<long long>(random.bits() % 50));
  } else if (kind < 92) {
    const double mantissa = 1.0 + 9.0 * random.uniform();
    const int exponent = static_cast<int>(random.bits() % 17) - 8;
    const double sign = random.uniform() < 0.5 ? -1.0 : 1.0;
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, sign * mantissa * std::pow(10.0, exponent),
                      std::chars_format::scientific, 3);
    out.append(text, end.ptr);
  } else {
    // "2.5" and "2.50" are equal as numbers but differ as text.
    constexpr std::array<std::string_view, 4> recurring = {"2.5", "-0.75", "100", "2.50"};
    out += recurring[random.bits() % recurring.size()];
  }
}

// A space and lowercase letters up to `line_bytes` with the newline still to
// come; a line already that long, or one with no room for a letter, stays.
void pad_with_note(std::string& out, std::size_t length, int line_bytes, RowRandom& random) {
  const std::size_t target = line_bytes > 0 ? static_cast<std::size_t>(line_bytes) : 0;
  // The 3 stands for the space, one letter and the newline. With length 30 and target 40, a space
  // and 8 letters make 39 bytes, and the newline completes 40.
  if (length + 3 > target) return;
  out += ' ';
  for (std::size_t n = length + 2; n < target; ++n) {
    out += static_cast<char>('a' + random.bits() % 26);
  }
}

}  // namespace

std::string sort_table_header() { return "3 name group key count score\n"; }

void append_sort_line(std::string& out, std::uint64_t seed, std::uint64_t index, int line_bytes) {
  // The buffer may already hold earlier lines, so lengths are measured from here.
  const std::size_t line_start = out.size();
  constexpr std::array<std::string_view, 4> groups = {"alpha", "beta", "gamma", "delta"};
  RowRandom random(seed, index);
  out += 'r';
  const std::size_t start = out.size();
  append_integer(out, static_cast<long long>(index));
  // Index 42 becomes r0000042; indexes of more than seven digits keep them all.
  if (out.size() - start < 7) out.insert(start, 7 - (out.size() - start), '0');
  out += ' ';
  out += groups[random.bits() % groups.size()];
  out += ' ';
  append_key(out, random);
  out += ' ';
  append_integer(out, static_cast<long long>(random.bits() % 1000));
  out += ' ';
  append_fixed(out, random.uniform(), 3);
  pad_with_note(out, out.size() - line_start, line_bytes, random);
  out += '\n';
}

}  // namespace vof::generate
