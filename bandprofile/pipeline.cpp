/*
 * Turns an ensemble, from a file or from the caller's memory, into the statistics of its bins. A
 * file is either read once, its placed rows held until the statistics fold them, or read twice,
 * the sums folded first and the deviations second. Rows from memory take the held way. On each
 * path the caller hears how the (first) reading ended before the remaining work starts.
 */
#include "bandprofile/pipeline.h"

#include <cstddef>

#include "bandprofile/ensemble_reading.h"
#include "bandprofile/statistics.h"
#include "bandprofile/two_readings.h"
#include "common/table_reader_blocks.h"

namespace vof::bandprofile {

// A pipe's size of -1 falls below the threshold, so a pipe is held; a file of exactly 2^30 bytes
// is read twice.
bool read_twice(std::int64_t regular_size) { return regular_size >= two_readings_from_bytes; }

namespace {

// Tested first because calling an empty std::function throws std::bad_function_call, and
// ensemble_statistics takes an empty one by default.
void tell_reading_over(const ReadingOver& reading_over, const TableEnd& end) {
  if (reading_over) reading_over(end);
}

EnsembleStatistics statistics_of_placed(const EnsembleBins& bins, int threads) {
  return {all_bin_statistics(bins.centres(), bins.bins(), threads), bins.binned_total()};
}

EnsembleStatistics file_statistics(const EnsembleFile& source, const Arguments& arguments,
                                   int threads, const ReadingOver& reading_over) {
  InputFile& file = source.file;
  const bool twice = source.way == ReadingWay::by_size ? read_twice(file.regular_size())
                                                       : source.way == ReadingWay::twice;
  if (twice) {
    // Worked out once for both readings: the second can match the first's pieces only when the
    // text is cut at the same places.
    const std::size_t block_bytes = table_block_bytes(threads);
    const FoldedSums sums =
        fold_sums(file, arguments.half_width, arguments.distance_scale, threads, block_bytes);
    tell_reading_over(reading_over, sums.end);
    return {fold_deviations(file, sums, threads, block_bytes), sums.binned_total()};
  }
  const PlacedEnsemble placed = read_ensemble(file, arguments, threads);
  tell_reading_over(reading_over, placed.end);
  return statistics_of_placed(placed.bins, threads);
}

EnsembleStatistics row_statistics(const EnsembleRows& source, const Arguments& arguments,
                                  int threads, const ReadingOver& reading_over) {
  EnsembleBins bins(arguments.half_width, arguments.distance_scale);
  TableEnd end;
  bins.fault_chunks_ahead(threads > 1);
  source.batches([&](std::span<const double> values) {
    bins.add_rows(values);
    // Counts the rows handed over, placed or not: a batch of 15 values adds 3.
    end.rows += static_cast<std::int64_t>(values.size() / ensemble_columns);
  });
  bins.fault_chunks_ahead(false);
  tell_reading_over(reading_over, end);
  return statistics_of_placed(bins, threads);
}

}  // namespace

EnsembleStatistics ensemble_statistics(const EnsembleSource& source, const Arguments& arguments,
                                       int threads, const ReadingOver& reading_over) {
  if (const auto* file = std::get_if<EnsembleFile>(&source)) {
    return file_statistics(*file, arguments, threads, reading_over);
  }
  return row_statistics(std::get<EnsembleRows>(source), arguments, threads, reading_over);
}

}  // namespace vof::bandprofile
