#include "bandprofile/ensemble_reading.h"

#include <span>

#include "common/table_reader.h"

namespace vof::bandprofile {

PlacedEnsemble read_ensemble(InputFile& file, const Arguments& arguments, int threads) {
  PlacedEnsemble placed{EnsembleBins(arguments.half_width, arguments.distance_scale), {}};
  // The rows are placed as the reader hands them over, in the reading
  // thread, while the other threads parse the next block: placing a row
  // costs a few nanoseconds, less than parsing it. With threads to spare,
  // the memory for the members is faulted in by another one.
  placed.bins.fault_chunks_ahead(threads > 1);
  placed.end =
      read_numeric_table(file, ensemble_columns, threads,
                         [&](std::span<const double> values) { placed.bins.add_rows(values); });
  placed.bins.fault_chunks_ahead(false);
  return placed;
}

}  // namespace vof::bandprofile
