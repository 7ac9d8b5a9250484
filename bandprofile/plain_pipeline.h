#pragma once

// The plain form of pipeline.h, built only from the plain stages: the
// ensemble read with fscanf into five columns and held whatever its size,
// each row placed by the bin test as written, each bin folded member by
// member.

#include <functional>

#include "bandprofile/arguments.h"
#include "bandprofile/bin_statistics.h"
#include "common/input_file.h"
#include "common/table_reader_end.h"

namespace vof::bandprofile {

// Every bin's statistics of the ensemble in `file`, read from its start;
// `reading_over` is called once the reading is over, before the
// statistics. Throws ToolError when the file cannot be read.
EnsembleStatistics ensemble_statistics_plain(
    InputFile& file, const Arguments& arguments,
    const std::function<void(const TableEnd&)>& reading_over = {});

}  // namespace vof::bandprofile
