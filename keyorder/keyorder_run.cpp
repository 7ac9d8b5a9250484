/*
 * Answers a standard option and stops there with status 0; otherwise checks the environment
 * settings before the timer starts and the table is sorted.
 */
#include "keyorder/keyorder_run.h"

#include "common/environment_settings.h"
#include "common/stage_timer.h"
#include "common/threads.h"
#include "keyorder/arguments.h"
#include "keyorder/pipeline.h"

namespace vof::keyorder {

int run(int argc, const char* const* argv) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  check_environment_settings();
  StageTimer timer;
  return sort_table(configured_thread_count(), timer);
}

}  // namespace vof::keyorder
