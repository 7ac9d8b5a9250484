#pragma once

// Stage 5, the table, the plain form: each number's fewest digits that read
// back through strtod found with snprintf's "%.*e", written as "%e" and as
// "%f" would write them, the shorter of the two ("%f" on a tie).

#include <string>

#include "vof_profile/profile.h"
#include "vof_profile/table_layout.h"

namespace vof::profile {

std::string format_table_plain(const Profile& profile, TableFormat format);

// One number as format_table_plain writes it.
std::string shortest_text_plain(double v);

}  // namespace vof::profile
