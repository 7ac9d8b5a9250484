/*
 * Runs the plain program through run_main under plain_program_name and returns its status.
 */
#include "common/run_main.h"
#include "keyorder/arguments.h"
#include "keyorder/plain_run.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::keyorder::plain_program_name,
                       [&] { return vof::keyorder::run_plain(argc, argv); });
}
