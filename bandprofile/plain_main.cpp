/*
 * Hands the plain run to run_main, together with the plain name.
 */
#include "bandprofile/plain_run.h"
#include "common/run_main.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::bandprofile::plain_program_name,
                       [&] { return vof::bandprofile::run_plain(argc, argv); });
}
