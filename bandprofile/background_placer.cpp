/*
 * Passes batches of rows from the caller to one placing thread through a single slot guarded by
 * mutex_. The caller waits while that slot is full, and the thread places with the lock released.
 * finish ends the thread, so no rows may follow it.
 */
#include "bandprofile/background_placer.h"

namespace vof::bandprofile {

BackgroundPlacer::BackgroundPlacer(EnsembleBins& bins, int threads, std::size_t batch_values)
    : bins_(bins), threads_(threads), batch_values_(batch_values) {
  filling_.reserve(batch_values_);
  placer_ = std::thread([this] { place_batches(); });
}

BackgroundPlacer::~BackgroundPlacer() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Drops a batch not yet taken, so the thread leaves at its next wait; one being placed runs
    // on.
    has_pending_ = false;
  }
  pending_set_.notify_one();
  if (placer_.joinable()) placer_.join();
}

void BackgroundPlacer::add_rows(std::span<const double> values) {
  // With a limit of 10, 8 values held and 5 arriving, the 8 go first; one call above the limit
  // stays whole.
  if (!filling_.empty() && filling_.size() + values.size() > batch_values_) hand_over();
  filling_.insert(filling_.end(), values.begin(), values.end());
}

void BackgroundPlacer::hand_over() {
  {
    std::unique_lock lock(mutex_);
    // After a failure nobody empties the slot, so waiting for that alone would never end.
    pending_taken_.wait(lock, [&] { return !has_pending_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    // pending_ now holds the placing thread's last, emptied buffer: the
    // next batch is gathered in it, so three buffers take turns.
    filling_.swap(pending_);
    filling_.clear();
    has_pending_ = true;
  }
  pending_set_.notify_one();
}

void BackgroundPlacer::finish() {
  if (!filling_.empty()) hand_over();
  {
    std::unique_lock lock(mutex_);
    pending_taken_.wait(lock, [&] { return !has_pending_ || failure_; });
    closing_ = true;
  }
  pending_set_.notify_one();
  placer_.join();
  // Needs no lock: join has ended the only thread that writes it.
  if (failure_) std::rethrow_exception(failure_);
}

void BackgroundPlacer::place_batches() {
  std::vector<double> working;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      pending_set_.wait(lock, [&] { return has_pending_ || closing_; });
      if (!has_pending_) return;
      working.swap(pending_);
      has_pending_ = false;
    }
    pending_taken_.notify_one();
    try {
      bins_.add_rows(working, threads_);
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      pending_taken_.notify_one();
      return;
    }
    working.clear();
  }
}

}  // namespace vof::bandprofile
