/*
 * Writes the table's numbers with std::to_chars, whose shortest form reads back to the same
 * double.
 */
#include "vof_profile/profile_table.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vof::profile {

std::string shortest_text(double v) {
  if (std::isnan(v)) return "nan";
  // The longest texts, such as -2.2250738585072014e-308, take 24 characters.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string format_table(const Profile& profile, TableFormat format) {
  return table_text(profile, format, shortest_text);
}

}  // namespace vof::profile
