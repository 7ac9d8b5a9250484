#pragma once

// Places ensemble rows on a thread of its own, so that placing one batch of
// rows overlaps the parsing of the next. Batches are placed strictly in the
// order they arrived, one after the other, so every bin receives its members
// in ensemble order, exactly as if they had been placed directly.

#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "bandprofile/ensemble_bins.h"

namespace vof::bandprofile {

class BackgroundPlacer {
 public:
  // Values gathered before a batch is handed over: about 400,000 rows, so
  // that starting the placing threads costs little against the work.
  static constexpr std::size_t default_batch_values = std::size_t{1} << 21;

  // Each batch is placed with EnsembleBins::add_rows(values, threads).
  BackgroundPlacer(EnsembleBins& bins, int threads,
                   std::size_t batch_values = default_batch_values);
  ~BackgroundPlacer();  // stops the placing thread; rows not yet placed are dropped
  BackgroundPlacer(const BackgroundPlacer&) = delete;
  BackgroundPlacer& operator=(const BackgroundPlacer&) = delete;

  // Takes whole rows, as EnsembleBins::add_rows does (copied: the values
  // need to live only for the call).
  void add_rows(std::span<const double> values);

  // Places what is left and waits until every row is in its bin; rethrows a
  // failure of the placing thread.
  void finish();

 private:
  void hand_over();
  void place_batches();

  EnsembleBins& bins_;
  const int threads_;
  const std::size_t batch_values_;
  std::vector<double> filling_;  // the batch being gathered (caller's thread)
  std::vector<double> pending_;  // handed over, not yet taken (guarded)
  bool has_pending_ = false;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable pending_set_;
  std::condition_variable pending_taken_;
  std::thread placer_;
};

}  // namespace vof::bandprofile
