#include "bandprofile/bandprofile_run.h"

#include <cstdio>
#include <cstdlib>

#include "common/argument_count.h"
#include "common/input_file.h"
#include "common/output_file.h"
#include "common/stage_timer.h"
#include "common/threads.h"

namespace vof::bandprofile {

std::optional<Arguments> parse_arguments(int argc, const char* const* argv) {
  if (argc != 3) return std::nullopt;
  return Arguments{std::atof(argv[1]), std::atof(argv[2])};
}

PlacedEnsemble read_ensemble(const std::string& path, const Arguments& arguments, int threads) {
  InputFile file(path);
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

std::optional<std::string> reading_note(const std::string& path, const TableEnd& end) {
  if (!end.on_text) return std::nullopt;
  return describe_text_end(path, end);
}

void write_statistics(const std::string& path, std::span<const BinStatistics> statistics) {
  OutputFile file(path, OutputFile::Mode::replace);
  file.write(format_statistics(statistics));
  file.commit();
}

std::string summary_line(std::int64_t binned_total) {
  return "\nStatistics from " + std::to_string(binned_total) + " vectors computed\n\n";
}

namespace {

void print_note(const std::string& note) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program_name.size()), program_name.data(),
               note.c_str());
}

}  // namespace

int run(int argc, const char* const* argv) {
  StageTimer timer;
  const std::optional<Arguments> arguments = parse_arguments(argc, argv);
  if (!arguments) {
    return report_argument_count(argument_count_message, usage_text);
  }
  const int threads = configured_thread_count();

  // The output is written beside its place and renamed over it only once
  // it is whole, so a run that fails at any step leaves an old stats-output
  // as it was.
  refuse_writing_over_input(ensemble_path, statistics_path);
  const PlacedEnsemble placed = read_ensemble(ensemble_path, *arguments, threads);
  if (const auto note = reading_note(ensemble_path, placed.end)) print_note(*note);
  timer.finish("read");

  const std::vector<BinStatistics> statistics =
      all_bin_statistics(placed.bins.centres(), placed.bins.bins(), threads);
  timer.finish("statistics");

  write_statistics(statistics_path, statistics);
  timer.finish("write");

  // Printed only after the file is safely closed, so a failed write is never
  // followed by a line that reads like success.
  const std::string summary = summary_line(placed.bins.binned_total());
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  return 0;
}

}  // namespace vof::bandprofile
