/*
 * Entry point: passes the command line to bench::run by way of run_main.
 */
#include "bench/measure.h"
#include "common/run_main.h"

int main(int argc, char** argv) {
  return vof::run_main("vof-measure", [&] { return vof::bench::run(argc, argv); });
}
