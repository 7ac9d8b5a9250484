#pragma once

// Places ensemble rows into the distance bins as they arrive, in ensemble
// order, keeping for each placed row only what the statistics need: the
// distance is dropped once the bin is known, and rows that fall in no bin
// are not stored at all.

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

  // Takes whole rows, ensemble_columns values each, in ensemble order, one
  // row after the other.
  void add_rows(std::span<const double> values);

  // The same result with the rows spread over threads: the bins of all rows
  // first, then each row's member written straight to its place in its bin,
  // which the counts of the rows before it fix.
  void add_rows(std::span<const double> values, int threads);

  const BinTable& centres() const { return centres_; }
  const BinMembers& bins() const { return bins_; }

  // Rows placed in any bin.
  std::int64_t binned_total() const { return binned_total_; }

 private:
  BinTable centres_;
  BinBounds bounds_;
  BinMembers bins_;
  std::int64_t binned_total_ = 0;
};

}  // namespace vof::bandprofile
