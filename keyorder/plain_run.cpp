/*
 * Answers a standard option with status 0, or checks the environment settings and then sorts the
 * table through the plain stages.
 */
#include "keyorder/plain_run.h"

#include "common/environment_settings.h"
#include "common/stage_timer.h"
#include "keyorder/arguments.h"
#include "keyorder/plain_pipeline.h"

namespace vof::keyorder {

int run_plain(int argc, const char* const* argv) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  check_environment_settings();
  StageTimer timer;
  return sort_table_plain(timer);
}

}  // namespace vof::keyorder
