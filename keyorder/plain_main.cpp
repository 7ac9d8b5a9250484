// keyorder-plain: every stage in its plain form (one getline from each pipe
// in turn, strtod per key, the record quicksort on one thread, one write per
// line). The tests hold the fast program to its bytes and statuses.

#include "common/run_main.h"
#include "keyorder/keyorder_run.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::keyorder::plain_program_name,
                       [&] { return vof::keyorder::run_plain(argc, argv); });
}
