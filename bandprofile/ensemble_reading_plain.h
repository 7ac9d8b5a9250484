#pragma once

// The plain form of stage 3's reading, through the C library's streams: five
// fscanf reads a row into five columns of its own. Nothing here comes from
// the fast stages (the block reader, the member stores, the bin locator).

#include <vector>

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

}  // namespace vof::bandprofile
