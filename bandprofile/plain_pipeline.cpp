/*
 * Reads the whole ensemble into columns, tells the caller how the reading ended, then computes the
 * bins' statistics from the held columns.
 */
#include "bandprofile/plain_pipeline.h"

#include "bandprofile/ensemble_reading_plain.h"
#include "bandprofile/statistics_plain.h"

namespace vof::bandprofile {

EnsembleStatistics ensemble_statistics_plain(
    InputFile& file, const Arguments& arguments,
    const std::function<void(const TableEnd&)>& reading_over) {
  const EnsembleColumns columns = read_ensemble_plain(file);
  if (reading_over) reading_over(columns.end);
  return column_statistics_plain(columns, arguments);
}

}  // namespace vof::bandprofile
