/*
 * Takes one run from arguments to table: the settings and the output name are checked before the
 * inputs are read, and the table is formatted only once the whole profile exists.
 */
#include "vof_profile/profile_run.h"

#include <string>

#include "common/environment_settings.h"
#include "common/messages.h"
#include "common/stage_timer.h"
#include "common/threads.h"
#include "vof_profile/arguments.h"
#include "vof_profile/pipeline.h"
#include "vof_profile/profile_output.h"
#include "vof_profile/profile_table.h"

namespace vof::profile {

int run(int argc, const char* const* argv) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  const Arguments arguments = parse_arguments(argc, argv);
  check_environment_settings();
  StageTimer timer;
  const int threads = configured_thread_count();
  refuse_output_over_inputs(arguments);
  const ProfileRun result = profile_inputs(arguments.inputs, arguments.bins, threads);
  timer.finish("read");
  // The notes go out before the table, so they are shown even when writing it fails.
  for (const std::string& note : result.notes) print_message(program_name, note);
  write_profile_table(arguments, format_table(result.profile, arguments.format));
  timer.finish("write");
  return 0;
}

}  // namespace vof::profile
