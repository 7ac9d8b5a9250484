#pragma once

// Stage 4, the weighted statistics. Per-bin weighted statistics from the members of a bin in
// ensemble order: a first pass sums the weights and the weighted components, giving the weighted
// means; a second pass sums the weighted squared deviations from those means, giving the weighted
// RMS deviations. Floating-point addition is not associative, so the order of every sum is part of
// the result.

#include <cstdint>
#include <vector>

#include "bandprofile/bin_sums.h"
#include "bandprofile/bins.h"
#include "bandprofile/member_store.h"

namespace vof::bandprofile {

using BinMembers = std::vector<MemberStore>;  // bin_total entries

// The name the fuzz target knows the per-bin tables by.
using BinAccumulators = BinMembers;

// The two passes over the members, chunk by chunk. A bin whose weights sum
// to zero divides by zero and yields NaN or infinite values, which are
// reported like any others.
BinStatistics bin_statistics(double centre, const MemberStore& members);

// The same computation member by member through the store's index.
BinStatistics bin_statistics_plain(double centre, const MemberStore& members);

// All 13 bins; bins are independent, so they are computed in parallel.
std::vector<BinStatistics> all_bin_statistics(const BinTable& centres, const BinMembers& bins,
                                              int threads);

// The same through bin_statistics_plain, bin after bin on the calling thread.
std::vector<BinStatistics> all_bin_statistics_plain(const BinTable& centres, const BinMembers& bins,
                                                    int threads);

}  // namespace vof::bandprofile
