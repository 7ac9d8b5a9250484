#pragma once

// The plain forms of stage 3's placing and of stage 4: every row placed by
// the bin test as written, each bin's members gathered in ensemble order
// and folded member by member with arithmetic of its own (never the member
// stores or the folds of bin_sums.h).

#include <span>

#include "bandprofile/arguments.h"
#include "bandprofile/bin_statistics.h"
#include "bandprofile/ensemble_reading_plain.h"

namespace vof::bandprofile {

struct MemberPlain {
  double u, v, w, weight;
};

// One bin's statistics from its members in ensemble order: the sums, then
// the means, then the weighted squared deviations from them, each running
// sum on the left (a NaN sum stays as it is).
BinStatistics member_statistics_plain(double centre, std::span<const MemberPlain> members);

// Every row placed by place_distance_plain, every bin's statistics.
EnsembleStatistics column_statistics_plain(const EnsembleColumns& columns,
                                           const Arguments& arguments);

}  // namespace vof::bandprofile
