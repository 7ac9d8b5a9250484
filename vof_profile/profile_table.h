#pragma once

// Stage 5, the table (table_layout.h), the fast form: every number through
// std::to_chars.

#include <string>

#include "vof_profile/profile.h"
#include "vof_profile/profile_table_plain.h"
#include "vof_profile/table_layout.h"

namespace vof::profile {

std::string format_table(const Profile& profile, TableFormat format);

// One number as format_table writes it.
std::string shortest_text(double v);

}  // namespace vof::profile
