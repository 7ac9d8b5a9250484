#include "bandprofile/bandprofile_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bandprofile/two_readings.h"
#include "common/argument_count.h"
#include "common/block_loop.h"
#include "common/environment_settings.h"
#include "common/input_file.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/stage_timer.h"
#include "common/threads.h"

namespace vof::bandprofile {

PlacedEnsemble read_ensemble(InputFile& file, const Arguments& arguments, int threads) {
  PlacedEnsemble placed{EnsembleBins(arguments.half_width, arguments.distance_scale), {}};
  // The rows are placed as the reader hands them over, in the reading
  // thread, while the other threads parse the next block: placing a row
  // costs a few nanoseconds, less than parsing it. With threads to spare,
  // the memory for the members is faulted in by another one.
  placed.bins.fault_chunks_ahead(threads > 1);
  placed.end =
      read_numeric_table(file, ensemble_columns, threads,
                         [&](std::span<const double> values) { placed.bins.add_rows(values); });
  placed.bins.fault_chunks_ahead(false);
  return placed;
}

bool read_twice(std::int64_t regular_size) { return regular_size >= two_readings_from_bytes; }

void write_statistics(const std::string& path, std::span<const BinStatistics> statistics) {
  OutputFile file(path, OutputFile::Mode::replace);
  file.write(format_statistics(statistics));
  file.commit();
}

std::string summary_line(std::int64_t binned_total) {
  return "\nStatistics from " + std::to_string(binned_total) + " vectors computed\n\n";
}

namespace {

// What the reading tells the user, on standard error; throws ToolError for
// an ensemble that yields no row because it starts with text.
void report_reading_end(const TableEnd& end) {
  for (const std::string& line : reading_messages(ensemble_path, end, ensemble_columns)) {
    print_message(program_name, line);
  }
}

// Reads the ensemble and computes the statistics, held in memory or by two
// readings of the file as read_twice decides; what the reading tells the
// user is printed after the first reading.
EnsembleStatistics ensemble_statistics(const Arguments& arguments, int threads, ReadingWay way,
                                       StageTimer& timer) {
  InputFile file(ensemble_path);
  const bool twice =
      way == ReadingWay::by_size ? read_twice(file.regular_size()) : way == ReadingWay::twice;
  if (twice) {
    const std::size_t block_bytes = table_block_bytes(threads);
    const FoldedSums sums =
        fold_sums(file, arguments.half_width, arguments.distance_scale, threads, block_bytes);
    report_reading_end(sums.end);
    timer.finish("read");
    EnsembleStatistics result{fold_deviations(file, sums, threads, block_bytes),
                              sums.binned_total()};
    timer.finish("statistics");
    return result;
  }
  const PlacedEnsemble placed = read_ensemble(file, arguments, threads);
  report_reading_end(placed.end);
  timer.finish("read");
  EnsembleStatistics result{all_bin_statistics(placed.bins.centres(), placed.bins.bins(), threads),
                            placed.bins.binned_total()};
  timer.finish("statistics");
  return result;
}

}  // namespace

int run(int argc, const char* const* argv, ReadingWay way) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  const std::optional<Arguments> arguments = parse_arguments(argc, argv);
  if (!arguments) {
    return report_argument_count(argument_count_message, usage_text);
  }
  check_environment_settings();
  StageTimer timer;
  const int threads = configured_thread_count();

  // The output is written beside its place and renamed over it only once
  // it is whole, so a run that fails at any step leaves an old stats-output
  // as it was.
  refuse_writing_over_input(ensemble_path, statistics_path);
  const EnsembleStatistics statistics = ensemble_statistics(*arguments, threads, way, timer);

  write_statistics(statistics_path, statistics.bins);
  timer.finish("write");

  // Printed only after the file is safely closed, so a failed write is never
  // followed by a line that reads like success.
  const std::string summary = summary_line(statistics.binned_total);
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  return 0;
}

}  // namespace vof::bandprofile
