/*
 * Runs the fast program through run_main under program_name and returns its status.
 */
#include "common/run_main.h"
#include "keyorder/arguments.h"
#include "keyorder/keyorder_run.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::keyorder::program_name, [&] { return vof::keyorder::run(argc, argv); });
}
