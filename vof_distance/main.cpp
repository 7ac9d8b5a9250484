/*
 * Calls run through run_main and returns its result as exit status.
 */
#include "common/run_main.h"
#include "vof_distance/arguments.h"
#include "vof_distance/distance_run.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::distance::program_name, [&] { return vof::distance::run(argc, argv); });
}
