/*
 * Runs the program inside run_main, which gets its name for messages.
 */
#include "bandprofile/bandprofile_run.h"
#include "common/run_main.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::bandprofile::program_name,
                       [&] { return vof::bandprofile::run(argc, argv); });
}
