#pragma once

// A profile: the bins in order with their bounds and statistics, and what
// the reading left outside them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vof_profile/ensemble_end.h"
#include "vof_profile/profile_bins.h"
#include "vof_profile/profile_sums.h"

namespace vof::profile {

// Values per ensemble row: u, v, w, weight, distance.
inline constexpr int ensemble_columns = 5;

struct OutsideCounts {
  std::int64_t below = 0;
  std::int64_t above = 0;
  std::int64_t nan_distance = 0;
  std::int64_t between = 0;  // fixed bins: between or beyond them

  std::int64_t total() const { return below + above + nan_distance + between; }
  void count(Outside why);
};

struct Profile {
  std::vector<BinPlace> places;
  std::vector<BinStatistics> bins;
  std::int64_t rows = 0;  // every complete row read, in a bin or not
  OutsideCounts outside;
};

Profile finish_profile(const ProfileBins& bins, std::span<const BinSums> sums, std::int64_t rows,
                       const OutsideCounts& outside);

// What the user is told about a profile on standard error: rows outside
// every bin, and rows in bins holding a NaN or infinite value (none when
// there are none).
std::vector<std::string> profile_notes(const ProfileBins& bins, const Profile& profile);

// A profile and what its reading tells the user: what a pipeline gives.
struct ProfileRun {
  Profile profile;
  EnsembleEnd end;
  std::vector<std::string> notes;  // for standard error, in order
};

}  // namespace vof::profile
