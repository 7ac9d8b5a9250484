/*
 * Runs the plain program once from start to end: arguments, reading, statistics, output file,
 * closing message. A ToolError from the reading is not caught here but passes to the caller, so no
 * later stage runs.
 */
#include "bandprofile/plain_run.h"

#include <cstdio>

#include "bandprofile/arguments.h"
#include "bandprofile/plain_pipeline.h"
#include "bandprofile/statistics_output_plain.h"
#include "common/argument_count.h"
#include "common/reading_report.h"
#include "common/stage_timer.h"

namespace vof::bandprofile {

int run_plain(int argc, const char* const* argv) {
  const std::optional<Arguments> arguments = parse_arguments(argc, argv);
  if (!arguments) return report_argument_count(argument_count_message, usage_text);
  StageTimer timer;

  InputFile file(ensemble_path);
  // Reading and placing make one stage, as the fast program places the rows
  // while it reads them.
  const EnsembleStatistics statistics =
      ensemble_statistics_plain(file, *arguments, [&](const TableEnd& end) {
        report_reading_end(plain_program_name, ensemble_path, end, ensemble_columns);
        // This runs inside ensemble_statistics_plain, between the reading and the statistics, the
        // one place where the two can be timed apart.
        timer.finish("read");
      });
  timer.finish("statistics");

  write_statistics_plain(statistics_path, statistics.bins);
  timer.finish("write");

  std::printf("\nStatistics from %lld vectors computed\n\n",
              static_cast<long long>(statistics.binned_total));
  return 0;
}

}  // namespace vof::bandprofile
