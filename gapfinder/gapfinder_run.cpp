#include "gapfinder/gapfinder_run.h"

#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/environment_settings.h"
#include "common/input_file.h"
#include "common/output_file.h"
#include "common/stage_timer.h"
#include "common/threads.h"
#include "gapfinder/arguments.h"
#include "gapfinder/band_building.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/distance_file.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/interface_rows.h"
#include "gapfinder/nearest.h"
#include "gapfinder/progress_lines.h"
#include "gapfinder/second_sort.h"
#include "gapfinder/sort_scratch.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {

int run(int argc, const char* const* argv) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  const auto arguments = parse_arguments(argc, argv);
  if (!arguments) return report_argument_count(program_name);
  check_environment_settings();
  StageTimer timer;
  const int threads = configured_thread_count();

  // The input is opened first, so that a missing one leaves the outputs
  // alone. Both outputs are written beside their places and put in place
  // together at the end, so a run that fails at any step leaves the results
  // of the last run as they were.
  InputFile input("input");
  refuse_writing_over_input("input", "output");
  refuse_writing_over_input("input", "_Area_ULeye");
  OutputFile output("output", OutputFile::Mode::replace);
  OutputFile area_file("_Area_ULeye", OutputFile::Mode::replace);

  // The sorts' memory, reserved as the reading's first block foretells the
  // rows, so that the reading writes the z values there as it places them.
  // None for a pipe, or when there is no address space for it.
  std::optional<SortScratch> scratch;
  ZKeyRoom z_keys{[&](std::size_t expected, std::size_t most) -> std::span<double> {
    if (most == 0) return {};
    try {
      scratch = SortScratch::reserved(most);
    } catch (const std::bad_alloc&) {
      return {};
    }
    scratch->fault_in_keys(expected, threads);
    return {scratch->keys(), scratch->capacity()};
  }};
  VectorTable table = read_vector_table(input, threads, std::move(z_keys));
  report_reading_end(program_name, table.end);
  std::span<VectorRow> rows = table.rows;
  timer.finish("read");

  // From what the reading folded, when it covers the table: no pass of its
  // own over the table unless a part had too many rows of phase 0.
  Cutoffs cutoffs{};
  InterfaceRows interface {};
  if (table.cutoff_folds) {
    cutoffs = cutoffs_from_folds(*table.cutoff_folds, rows, threads);
    interface = interface_rows_of_folds(*table.cutoff_folds);
    table.cutoff_folds.reset();
  } else {
    cutoffs.y_cutoff = y_cutoff_of(y_range(rows, threads));
    cutoffs.x_cutoff = find_x_cutoff(rows, cutoffs.y_cutoff, threads);
    interface = interface_rows(rows, threads);
  }
  const double y_cutoff = cutoffs.y_cutoff;
  const double x_cutoff = cutoffs.x_cutoff;
  print_cutoffs(y_cutoff, x_cutoff);
  timer.finish("cutoffs");

  // The two sorts share their memory; it is given back before the writing.
  // A table in z order has its interface vectors picked out as its rows move.
  std::optional<std::vector<std::uint32_t>> vectors;
  if (scratch && table.z_keys_ascend) {
    scratch->fit_to(rows.size());
    vectors = sort_by_z_finding_vectors(rows, *table.z_keys_ascend, threads, *scratch, x_cutoff);
  } else {
    scratch.emplace(rows.size(), threads);
    sort_by_z(rows, threads, &*scratch);
  }
  timer.finish("first-sort");

  const Bands bands =
      vectors ? file_in_bands(rows, std::move(*vectors)) : build_bands(rows, x_cutoff, threads);
  area_file.write(area_text(x_cutoff, bands.area_total));
  print_vector_counts(static_cast<std::int64_t>(rows.size()), bands.vof_count);
  report_selection(program_name, selection_word(interface, static_cast<std::int64_t>(rows.size()),
                                                bands.vof_count, y_cutoff, x_cutoff));
  timer.finish("bands");

  // Each distance goes straight into the second sort's pairs (the table's
  // distance column is never read): one pass over the table fewer.
  const std::span<KeyIndex> pairs(scratch->pairs(), rows.size());
  compute_distance_pairs(rows, bands.index, arguments->z_spacing, threads, pairs);
  print_distance_count(static_cast<std::int64_t>(rows.size()));
  timer.finish("distances");

  const NearOrder order(pairs, arguments->max_distance, threads);
  scratch.reset();
  timer.finish("second-sort");

  write_distance_file(output, rows, order.pairs(), arguments->max_distance, threads);
  output.finish();
  area_file.finish();
  output.commit();
  area_file.commit();
  timer.finish("write");
  return 0;
}

}  // namespace vof::gapfinder
