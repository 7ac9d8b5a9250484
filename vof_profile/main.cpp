/*
 * Runs the program's run() inside run_main, under its own name.
 */
#include "common/run_main.h"
#include "vof_profile/profile_run.h"
#include "vof_profile/profile_usage.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::profile::program_name, [&] { return vof::profile::run(argc, argv); });
}
