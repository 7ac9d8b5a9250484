// bandprofile.out with the way of reading the ensemble chosen on the
// command line: "held" in memory or read "twice", whatever the file's
// size, so that the benchmark can time both ways on the same file. Built
// beside the programs for the benchmark and never installed.

#include <cstdio>
#include <cstring>

#include "bandprofile/bandprofile_run.h"
#include "common/run_main.h"

int main(int argc, char** argv) {
  using vof::bandprofile::ReadingWay;
  if (argc < 2 || (std::strcmp(argv[1], "held") != 0 && std::strcmp(argv[1], "twice") != 0)) {
    std::fputs("usage: bandprofile-paths held|twice HALF_WIDTH DISTANCE_SCALE\n", stderr);
    return 2;
  }
  const ReadingWay way = std::strcmp(argv[1], "held") == 0 ? ReadingWay::held : ReadingWay::twice;
  // The program's own arguments, with the way taken out.
  argv[1] = argv[0];
  return vof::run_main(vof::bandprofile::program_name,
                       [&] { return vof::bandprofile::run(argc - 1, argv + 1, way); });
}
