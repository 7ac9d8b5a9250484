/*
 * Takes the program from its arguments to the written table. The settings and the output path are
 * checked before any input is read.
 */
#include "vof_profile/plain_run.h"

#include <string>

#include "common/environment_settings.h"
#include "common/messages.h"
#include "common/stage_timer.h"
#include "common/threads.h"
#include "vof_profile/arguments.h"
#include "vof_profile/plain_pipeline.h"
#include "vof_profile/profile_output.h"
#include "vof_profile/profile_table_plain.h"

namespace vof::profile {

int run_plain(int argc, const char* const* argv) {
  // A standard option ends the run here, before the arguments are parsed.
  if (answer_standard_option(argc, argv, program_text)) return 0;
  const Arguments arguments = parse_arguments(argc, argv);
  check_environment_settings();
  StageTimer timer;
  // Read for its checks, as the fast program reads it.
  static_cast<void>(configured_thread_count());
  refuse_output_over_inputs(arguments);
  const ProfileRun result = profile_inputs_plain(arguments.inputs, arguments.bins);
  timer.finish("read");
  // The notes are printed before the table is written, so they appear even if the writing fails.
  for (const std::string& note : result.notes) print_message(plain_program_name, note);
  write_profile_table(arguments, format_table_plain(result.profile, arguments.format));
  timer.finish("write");
  return 0;
}

}  // namespace vof::profile
