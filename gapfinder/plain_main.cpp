/*
 * Runs run_plain on the command line inside run_main, under the plain program's name.
 */
#include "common/run_main.h"
#include "gapfinder/plain_run.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::gapfinder::plain_program_name,
                       [&] { return vof::gapfinder::run_plain(argc, argv); });
}
