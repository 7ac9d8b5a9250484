#pragma once

// The profile as a table: one header line naming the columns, then one line
// per bin in bin order, the fields separated by a tab (or a comma for csv).
// Every number is written in the shortest form that reads back to the
// same double (std::to_chars), NaN as "nan" whatever its sign, infinities
// as "inf" and "-inf"; rows as a whole number.

#include <array>
#include <string>
#include <string_view>

#include "vof_profile/profile.h"

namespace vof::profile {

inline constexpr std::array<std::string_view, 19> table_columns = {
    "lo",    "hi",     "centre", "rows",   "weight", "mean_u", "mean_v", "mean_w", "rms_u", "rms_v",
    "rms_w", "cov_uv", "cov_uw", "cov_vw", "tke",    "sem_u",  "sem_v",  "sem_w",  "n_eff"};

enum class TableFormat { tsv, csv };

// The values of bin b in the order of table_columns (rows as a double).
std::array<double, table_columns.size()> table_values(const Profile& profile, std::size_t b);

// The header and one line per bin, every number through `number`.
std::string table_text(const Profile& profile, TableFormat format, std::string (*number)(double));

}  // namespace vof::profile
