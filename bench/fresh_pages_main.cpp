/*
 * Hands the command line to run_fresh_pages inside run_main, under the program's name.
 */
#include "bench/fresh_pages.h"
#include "common/run_main.h"

int main(int argc, char** argv) {
  return vof::run_main("vof-fresh-pages", [&] { return vof::bench::run_fresh_pages(argc, argv); });
}
