#include "bandprofile/bandprofile_run.h"

#include <cstdio>
#include <string>

#include "bandprofile/arguments.h"
#include "bandprofile/statistics_output.h"
#include "bandprofile/summary_line.h"
#include "common/argument_count.h"
#include "common/block_loop.h"
#include "common/environment_settings.h"
#include "common/input_file.h"
#include "common/output_file.h"
#include "common/reading_report.h"
#include "common/stage_timer.h"
#include "common/threads.h"

namespace vof::bandprofile {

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
  InputFile file(ensemble_path);
  // What the reading tells the user is printed after the first reading.
  const EnsembleStatistics statistics =
      ensemble_statistics(EnsembleFile{file, way}, *arguments, threads, [&](const TableEnd& end) {
        report_reading_end(program_name, ensemble_path, end, ensemble_columns);
        timer.finish("read");
      });
  timer.finish("statistics");

  write_statistics(statistics_path, statistics.bins);
  timer.finish("write");

  // Printed only after the file is safely closed, so a failed write is never
  // followed by a line that reads like success.
  const std::string summary = summary_line(statistics.binned_total);
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  return 0;
}

}  // namespace vof::bandprofile
