#include "bandprofile/plain_run.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "bandprofile/plain_stages.h"
#include "common/argument_count.h"
#include "common/messages.h"
#include "common/stage_timer.h"
#include "common/tool_error.h"

namespace vof::bandprofile {

namespace {

void report_reading_end_plain(const TableEnd& end) {
  for (const std::string& line : reading_messages(ensemble_path, end, ensemble_columns)) {
    print_message(plain_program_name, line);
  }
}

}  // namespace

int run_plain(int argc, const char* const* argv) {
  const std::optional<Arguments> arguments = parse_arguments(argc, argv);
  if (!arguments) return report_argument_count(argument_count_message, usage_text);
  StageTimer timer;

  InputFile file(ensemble_path);
  const EnsembleColumns columns = read_ensemble_plain(file);
  report_reading_end_plain(columns.end);
  // Reading and placing make one stage, as the fast program places the rows
  // while it reads them.
  timer.finish("read");

  const StatisticsPlain statistics = ensemble_statistics_plain(columns, *arguments);
  timer.finish("statistics");

  write_statistics_plain(statistics_path, statistics.bins);
  timer.finish("write");

  std::printf("\nStatistics from %lld vectors computed\n\n",
              static_cast<long long>(statistics.binned_total));
  return 0;
}

}  // namespace vof::bandprofile
