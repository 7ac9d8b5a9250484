#pragma once

// Stage 3, read and place: the ensemble read by the fast block reader, every
// complete row placed in its bin's member store as it is handed over.

#include "bandprofile/arguments.h"
#include "bandprofile/ensemble_bins.h"
#include "common/input_file.h"
#include "common/table_reader_end.h"

namespace vof::bandprofile {

struct PlacedEnsemble {
  EnsembleBins bins;
  TableEnd end;
};

// Reads the ensemble from the start of `file` and places every complete row
// in memory. Throws ToolError when the file cannot be read.
PlacedEnsemble read_ensemble(InputFile& file, const Arguments& arguments, int threads);

}  // namespace vof::bandprofile
