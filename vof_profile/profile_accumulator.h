#pragma once

// Places ensemble rows in the bins as they arrive and folds each into its
// bin's sums, in ensemble order; nothing of a row is kept, so memory is
// that of the bins' sums whatever the number of rows.

#include <cstdint>
#include <span>
#include <vector>

#include "vof_profile/bin_placer.h"
#include "vof_profile/profile.h"
#include "vof_profile/profile_accumulator_plain.h"
#include "vof_profile/profile_bins.h"
#include "vof_profile/profile_sums.h"

namespace vof::profile {

class ProfileAccumulator {
 public:
  explicit ProfileAccumulator(const ProfileBins& bins);

  // Whole rows, ensemble_columns values each, in ensemble order.
  void add_rows(std::span<const double> values);

  Profile finish() const;

 private:
  const ProfileBins& bins_;
  BinPlacer placer_;
  // One slot per bin, then one for the rows outside every bin, folded there
  // and never looked at: every row takes the same steps.
  std::vector<BinSums> sums_;
  std::int64_t rows_ = 0;
  std::int64_t below_ = 0;
  std::int64_t above_ = 0;
  std::int64_t nan_distance_ = 0;
};

}  // namespace vof::profile
