/*
 * Runs the generator inside run_main, under the tool's own name.
 */
#include "common/run_main.h"
#include "tools/generate/generate.h"

int main(int argc, char** argv) {
  return vof::run_main("vof-generate", [&] { return vof::generate::run(argc, argv); });
}
