#pragma once

// Reading the nine-column table into memory, nine doubles to a row, by the
// programs' reading rule (common/table_reader.h), on `threads` threads.

#include <vector>

#include "common/input_file.h"
#include "common/table_reader_end.h"
#include "common/uninitialised_memory.h"
#include "vof_distance/distance_table.h"

namespace vof::distance {

struct InputTable {
  std::vector<double, UninitialisedAllocator<double>> values;  // rows x 9
  TableEnd end;

  DistanceTable view() const {
    return DistanceTable::packed(values.data(), static_cast<std::size_t>(end.rows));
  }
};

// Throws ToolError for a table of more rows than the pairs can name.
InputTable read_input_table(InputFile& file, int threads);

}  // namespace vof::distance
