#include "vof_profile/profile_table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vof::profile {

namespace {

char separator(TableFormat format) { return format == TableFormat::csv ? ',' : '\t'; }

std::string header(TableFormat format) {
  std::string line;
  for (std::size_t c = 0; c < table_columns.size(); ++c) {
    if (c > 0) line += separator(format);
    line += table_columns[c];
  }
  return line + '\n';
}

template <typename Number>
std::string table_text(const Profile& profile, TableFormat format, Number number) {
  std::string text = header(format);
  for (std::size_t b = 0; b < profile.bins.size(); ++b) {
    const auto values = table_values(profile, b);
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (c > 0) text += separator(format);
      text += table_columns[c] == "rows" ? std::to_string(profile.bins[b].rows) : number(values[c]);
    }
    text += '\n';
  }
  return text;
}

bool reads_back(const char* text, double v) { return std::strtod(text, nullptr) == v; }

// The shortest "%.*<conversion>" text of v that reads back to v.
std::string shortest_printf(double v, char conversion) {
  char format[] = "%.*e";
  format[3] = conversion;
  std::string text;
  for (int precision = 0;; ++precision) {
    const int n = std::snprintf(nullptr, 0, format, precision, v);
    text.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), format, precision, v);
    text.pop_back();
    if (reads_back(text.c_str(), v)) return text;
  }
}

}  // namespace

std::array<double, table_columns.size()> table_values(const Profile& profile, std::size_t b) {
  const BinPlace& p = profile.places[b];
  const BinStatistics& s = profile.bins[b];
  return {p.lo,     p.hi,     p.centre, static_cast<double>(s.rows),
          s.weight, s.mean_u, s.mean_v, s.mean_w,
          s.rms_u,  s.rms_v,  s.rms_w,  s.cov_uv,
          s.cov_uw, s.cov_vw, s.tke,    s.sem_u,
          s.sem_v,  s.sem_w,  s.n_eff};
}

std::string shortest_text(double v) {
  if (std::isnan(v)) return "nan";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string shortest_text_plain(double v) {
  if (v != v) return "nan";
  if (v == HUGE_VAL) return "inf";
  if (v == -HUGE_VAL) return "-inf";
  const std::string scientific = shortest_printf(v, 'e');
  const std::string fixed = shortest_printf(v, 'f');
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

std::string format_table(const Profile& profile, TableFormat format) {
  return table_text(profile, format, shortest_text);
}

std::string format_table_plain(const Profile& profile, TableFormat format) {
  return table_text(profile, format, shortest_text_plain);
}

}  // namespace vof::profile
