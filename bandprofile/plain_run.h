#pragma once

// bandprofile-plain: the plain form of every stage, on one thread, through
// the C library's streams: five fscanf reads per row into the five column
// tables, then each row placed by the bin test as written into its bin's
// list of members, the two passes over each bin member by member, and
// fprintf output; none of the fast stages' containers or folds. Its bytes
// are what bandprofile.out must give, and it is the baseline of the
// benchmark. Its messages start with its own name and otherwise read as
// bandprofile.out's, with the same exit statuses; it holds every ensemble
// in memory, whatever its size, and writes stats-output in place, so a
// failed run can leave it part written.

#include <string_view>

namespace vof::bandprofile {

inline constexpr std::string_view plain_program_name = "bandprofile-plain";

int run_plain(int argc, const char* const* argv);

}  // namespace vof::bandprofile
