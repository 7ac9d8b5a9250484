/*
 * Checks that the caller's table has the expected column count, feeds its rows to the band
 * statistics as a source of batches, and flattens the per-bin structs into a plain matrix. The
 * source only refers to the caller's view, so that view must stay alive until the statistics are
 * done.
 */
#include "python/bandprofile_calls.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bandprofile/bins.h"
#include "bandprofile/pipeline.h"

namespace vof::python_module {

namespace {

// Rows of a strided table copied at a time into a contiguous batch.
constexpr std::size_t rows_per_batch = 1 << 16;

// The caller's rows in batches: the whole table at once when it is
// contiguous float64, else copies of a batch of rows at a time.
bandprofile::RowBatches batches_of(const TableView& ensemble) {
  // The returned function holds a reference to the view, not a copy, and starts again at row 0
  // each time it is called.
  return [&ensemble](const bandprofile::RowBatch& batch) {
    if (ensemble.is_contiguous()) {
      const auto* values = reinterpret_cast<const double*>(ensemble.data);
      batch(std::span<const double>(values, ensemble.rows * ensemble.columns));
      return;
    }
    std::vector<double> block;
    // A strided table of 150000 rows goes out as batches of 65536, 65536 and 18928 rows.
    for (std::size_t begin = 0; begin < ensemble.rows; begin += rows_per_batch) {
      const std::size_t end = std::min(ensemble.rows, begin + rows_per_batch);
      // Clearing keeps the vector's memory for the next batch, so a batch's values last only until
      // its callback returns.
      block.clear();
      for (std::size_t r = begin; r < end; ++r) {
        for (std::size_t c = 0; c < ensemble.columns; ++c) block.push_back(ensemble.at(r, c));
      }
      batch(block);
    }
  };
}

}  // namespace

BandprofileResult run_bandprofile(const TableView& ensemble, double half_width,
                                  double distance_scale, int threads) {
  if (ensemble.columns != static_cast<std::size_t>(bandprofile::ensemble_columns)) {
    throw std::invalid_argument("ensemble: expected 5 columns (u v w weight distance), got " +
                                std::to_string(ensemble.columns));
  }
  const bandprofile::EnsembleStatistics statistics =
      bandprofile::ensemble_statistics(bandprofile::EnsembleRows{batches_of(ensemble)},
                                       bandprofile::Arguments{half_width, distance_scale}, threads);
  // The header gives the bin count as a plain number, and this ties it to the pipeline's own.
  static_assert(statistics_rows == bandprofile::bin_total);
  BandprofileResult result;
  for (std::size_t b = 0; b < statistics.bins.size() && b < statistics_rows; ++b) {
    const bandprofile::BinStatistics& s = statistics.bins[b];
    // The order here must match the column order noted at BandprofileResult::stats; the count is
    // stored as a double to share the row.
    const double line[statistics_columns] = {
        s.centre, static_cast<double>(s.count), s.mean_u, s.mean_v, s.mean_w, s.rms_u, s.rms_v,
        s.rms_w};
    std::copy(std::begin(line), std::end(line), result.stats[b]);
  }
  result.binned_total = statistics.binned_total;
  return result;
}

}  // namespace vof::python_module
