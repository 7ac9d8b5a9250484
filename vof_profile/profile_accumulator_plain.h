#pragma once

// Stage 3's placing and folding, the plain form.

#include <span>

#include "vof_profile/profile.h"
#include "vof_profile/profile_bins.h"

namespace vof::profile {

// The plain form of the whole computation on rows held in memory: each row
// placed by place_plain, the members of every bin gathered in ensemble
// order, then each bin's members folded one after the other.
Profile profile_plain(const ProfileBins& bins, std::span<const double> values);

}  // namespace vof::profile
