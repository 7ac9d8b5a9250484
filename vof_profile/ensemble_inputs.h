#pragma once

// Several ensemble files read as one, in the order given, as if they were
// joined with a line break between them: the values run on from one file
// into the next (a row may begin in one and end in the next), and a file
// without a final line break does not run into the next one. Each file is
// read by the numeric-table reading rule; text that does not convert ends
// the whole reading there (the files after it are not read), and is
// reported with that file's name and line. "-" is standard input.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/table_reader_stream.h"
#include "vof_profile/ensemble_end.h"
#include "vof_profile/ensemble_inputs_plain.h"

namespace vof::profile {

// Reads `paths` in order; `sink` receives complete rows (five values each,
// a multiple of five per call) in ensemble order. Throws ToolError when an
// input cannot be opened or read.
EnsembleEnd read_ensemble_inputs(std::span<const std::string> paths, int threads,
                                 const RowSink& sink);

}  // namespace vof::profile
