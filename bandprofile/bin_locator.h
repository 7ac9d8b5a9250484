#pragma once

// The placing rule as a lookup, shared with vof-profile's --fixed bins
// (common/fixed_bin_locator.h).

#include "bandprofile/bins.h"
#include "common/fixed_bin_locator.h"

namespace vof::bandprofile {

using vof::BinLocator;

}  // namespace vof::bandprofile
