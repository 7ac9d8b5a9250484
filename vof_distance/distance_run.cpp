/*
 * Carries one table through reading, computing, reporting and writing, with the same thread count
 * for each parallel stage. The view points into the table's own values, so the table has to stay
 * alive and unchanged until the distance file is written. The commit comes after every stage that
 * can throw, so a failure on the way leaves before it.
 */
#include "vof_distance/distance_run.h"

#include <cstdio>
#include <string>

#include "common/environment_settings.h"
#include "common/input_file.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/reading_report.h"
#include "common/stage_timer.h"
#include "common/table_reader_end.h"
#include "common/threads.h"
#include "vof_distance/arguments.h"
#include "vof_distance/distance_file.h"
#include "vof_distance/distance_input.h"
#include "vof_distance/pipeline.h"

namespace vof::distance {

int run(int argc, const char* const* argv) {
  // Tried before parse_arguments, so a run that is answered here ends with status 0 without its
  // other arguments being parsed.
  if (answer_standard_option(argc, argv, program_text)) return 0;
  const Arguments arguments = parse_arguments(argc, argv);
  check_environment_settings();
  StageTimer timer;
  const int threads = configured_thread_count();

  // The input is opened first, so that a missing one leaves the output
  // alone; the output is written beside its place and put there at the end.
  InputFile input(arguments.input);
  refuse_writing_over_input(arguments.input, arguments.output);
  OutputFile output(arguments.output, OutputFile::Mode::replace);

  const InputTable table = read_input_table(input, threads);
  report_reading_end(program_name, arguments.input, table.end, input_columns);
  timer.finish("read");

  const DistanceTable view = table.view();
  const DistanceResult result = compute_distances(view, arguments.max_distance, arguments.target,
                                                  threads, Need::near_rows, &timer);
  const std::string lines = result_lines(result);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  // A result that calls for this warning is no failure: the file is still written and the status
  // stays 0.
  if (const auto warning = no_interface_warning(result)) {
    print_message(program_name, "warning: " + *warning);
  }

  write_distance_file(output, view, result.near, threads);
  output.commit();
  timer.finish("write");
  return 0;
}

}  // namespace vof::distance
