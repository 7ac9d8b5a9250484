// The reference keyorder: one getline from each pipe in turn, strtod per
// key, quick_sort_struct on the records themselves and one write per line.
// Its bytes and statuses are what the fast program must reproduce; it is
// also the baseline of the benchmark.

#include "common/run_main.h"
#include "keyorder/keyorder_run.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::keyorder::program_name,
                       [&] { return vof::keyorder::run_plain(argc, argv); });
}
