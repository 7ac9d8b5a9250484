/*
 * Runs the program inside run_main, whose result becomes the exit status.
 */
#include "common/run_main.h"
#include "gapfinder/gapfinder_run.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::gapfinder::program_name,
                       [&] { return vof::gapfinder::run(argc, argv); });
}
