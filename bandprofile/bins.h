#pragma once

// The 13 distance bins and their placing rule, shared with vof-profile's
// --fixed bins (common/fixed_bins.h), under the names bandprofile uses.

#include "common/fixed_bins.h"

namespace vof::bandprofile {

using vof::bin_bounds;
using vof::bin_centres;
using vof::bin_reach;
using vof::bin_total;
using vof::BinBounds;
using vof::BinTable;
using vof::centre_fractions;
using vof::first_positive_bin;
using vof::negative_bin_count;
using vof::no_bin;
using vof::place_distance;
using vof::place_distance_plain;
using vof::positive_bin_count;
using vof::zero_bin;

}  // namespace vof::bandprofile
