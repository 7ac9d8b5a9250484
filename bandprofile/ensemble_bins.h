#pragma once

// Places ensemble rows into the distance bins as they arrive, in ensemble
// order, adding each placed row to its bin's sums and members. Only what the
// statistics need is kept: the distance is dropped once the bin is known,
// and rows that fall in no bin are not stored at all.

#include <cstdint>
#include <span>

#include "bandprofile/bins.h"
#include "bandprofile/statistics.h"

namespace vof::bandprofile {

// Values per ensemble row: u, v, w, weight, distance.
inline constexpr int ensemble_columns = 5;

class EnsembleBins {
 public:
  EnsembleBins(double half_width, double distance_scale);

  // Takes whole rows, ensemble_columns values each, in ensemble order.
  void add_rows(std::span<const double> values);

  const BinTable& centres() const { return centres_; }
  const BinAccumulators& bins() const { return bins_; }

  // Rows placed in any bin.
  std::int64_t binned_total() const { return binned_total_; }

 private:
  BinTable centres_;
  BinBounds bounds_;
  BinAccumulators bins_;
  std::int64_t binned_total_ = 0;
};

}  // namespace vof::bandprofile
