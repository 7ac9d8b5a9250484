#pragma once

// The plain forms of bandprofile's stages, through the C library's streams
// and the bin test as written: five fscanf reads a row into five columns,
// each bin's members gathered from them in ensemble order, and the sums of
// each bin folded member by member. Nothing here comes from the fast
// stages (the member stores, the bin locator, their folds).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bandprofile/bandprofile_run.h"
#include "bandprofile/bin_statistics.h"
#include "common/input_file.h"
#include "common/table_reader_end.h"

namespace vof::bandprofile {

struct EnsembleColumns {
  std::vector<double> u, v, w, weight, distance;
  TableEnd end;
};

// Reads the ensemble from the start of `file`: five "%lf " reads a row; the
// first read that fails ends the reading and drops the row it belongs to.
// Throws ToolError when the file cannot be read.
EnsembleColumns read_ensemble_plain(InputFile& file);

struct MemberPlain {
  double u, v, w, weight;
};

// One bin's statistics from its members in ensemble order: the sums, then
// the means, then the weighted squared deviations from them, each running
// sum on the left (a NaN sum stays as it is).
BinStatistics member_statistics_plain(double centre, std::span<const MemberPlain> members);

struct StatisticsPlain {
  std::vector<BinStatistics> bins;  // the 13 bins in order
  std::int64_t binned_total = 0;
};

// Every row placed by place_distance_plain, every bin's statistics.
StatisticsPlain ensemble_statistics_plain(const EnsembleColumns& columns,
                                          const Arguments& arguments);

// The 13 lines with fopen and one fprintf per line, in place: a failed write
// can leave the file part written.
void write_statistics_plain(const std::string& path, std::span<const BinStatistics> statistics);

}  // namespace vof::bandprofile
