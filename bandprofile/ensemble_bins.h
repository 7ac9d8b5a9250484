#pragma once

// Places ensemble rows into the distance bins as they arrive, in ensemble
// order, keeping for each placed row only what the statistics need: the
// distance is dropped once the bin is known, and rows that fall in no bin
// are not stored at all.

#include <cstdint>
#include <memory>
#include <span>

#include "bandprofile/arguments.h"
#include "bandprofile/bin_locator.h"
#include "bandprofile/bins.h"
#include "bandprofile/chunk_pool.h"
#include "bandprofile/statistics.h"

namespace vof::bandprofile {

class EnsembleBins {
 public:
  EnsembleBins(double half_width, double distance_scale);

  // Takes whole rows, ensemble_columns values each, in ensemble order, one
  // row after the other.
  void add_rows(std::span<const double> values);

  // The same, one row at a time through place_distance_plain and
  // MemberStore::add: the plain form of add_rows.
  void add_rows_plain(std::span<const double> values);

  // While on, the stores' large chunks are faulted in ahead of need by a
  // thread of their own, off the thread that places the rows.
  void fault_chunks_ahead(bool on);

  const BinTable& centres() const { return centres_; }
  const BinMembers& bins() const { return bins_; }

  // Rows placed in any bin.
  std::int64_t binned_total() const { return binned_total_; }

 private:
  BinTable centres_;
  double reach_;
  BinBounds bounds_;
  BinLocator locator_;
  BinMembers bins_;
  std::int64_t binned_total_ = 0;
  std::unique_ptr<ChunkPool> pool_;
};

}  // namespace vof::bandprofile
