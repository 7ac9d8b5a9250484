/*
 * Lays out the profile as text: the header from table_columns, then each bin's values from
 * table_values, passed through the caller's number function, so the fast and plain forms share one
 * layout.
 */
#include "vof_profile/table_layout.h"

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

}  // namespace

// The array type does not check the order against table_columns: a column moved in one must move
// in the other.
std::array<double, table_columns.size()> table_values(const Profile& profile, std::size_t b) {
  const BinPlace& p = profile.places[b];
  const BinStatistics& s = profile.bins[b];
  return {p.lo,     p.hi,     p.centre, static_cast<double>(s.rows),
          s.weight, s.mean_u, s.mean_v, s.mean_w,
          s.rms_u,  s.rms_v,  s.rms_w,  s.cov_uv,
          s.cov_uw, s.cov_vw, s.tke,    s.sem_u,
          s.sem_v,  s.sem_w,  s.n_eff};
}

std::string table_text(const Profile& profile, TableFormat format, std::string (*number)(double)) {
  std::string text = header(format);
  for (std::size_t b = 0; b < profile.bins.size(); ++b) {
    const auto values = table_values(profile, b);
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (c > 0) text += separator(format);
      // Rows bypass number, whose shortest form of 100000 would be 1e+05.
      text += table_columns[c] == "rows" ? std::to_string(profile.bins[b].rows) : number(values[c]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace vof::profile
