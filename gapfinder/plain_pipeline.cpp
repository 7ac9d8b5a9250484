/*
 * Runs the stages over one table held in memory: the rows are read once, then reordered and given
 * their distances in place through a single span, while the cut-offs and band index pass from
 * stage to stage.
 */
#include "gapfinder/plain_pipeline.h"

#include "common/stage_timer.h"
#include "gapfinder/bands.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/distances.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/second_sort.h"
#include "gapfinder/vector_table.h"
#include "gapfinder/write.h"

namespace vof::gapfinder {

void run_plain_pipeline(std::FILE* input, std::int64_t input_size, const PipelineOptions& options,
                        PlainStageReports& reports) {
  StageTimer timer;
  PlainTable table = read_vector_table_plain(input, input_size);
  reports.read(table.end);
  const std::span<PlainRow> rows = table.rows;
  const auto row_count = static_cast<std::int64_t>(rows.size());
  timer.finish("read");

  const Cutoffs cutoffs = find_cutoffs_plain(rows, 1);
  reports.cutoffs(cutoffs);
  timer.finish("cutoffs");

  sort_by_z_plain(rows, 1);
  timer.finish("first-sort");

  const Bands bands = build_bands_plain(rows, cutoffs.x_cutoff, 1);
  reports.bands(cutoffs, row_count, bands);
  timer.finish("bands");

  // The index names its members by row number, so no row may move between building the bands and
  // this call; the second sort has to wait until the distances are in.
  compute_distances_plain(rows, bands.index, options.z_spacing, 1);
  reports.distances(row_count);
  timer.finish("distances");

  sort_by_distance_plain(rows);
  timer.finish("second-sort");

  // Asked for only here because PlainReports opens this stream in its read() report and holds null
  // before that.
  write_distance_file_plain(reports.distance_file(), rows, options.max_distance);
  timer.finish("write");
}

}  // namespace vof::gapfinder
