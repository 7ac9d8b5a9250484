#include "gapfinder/pipeline.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/stage_timer.h"
#include "common/threads.h"
#include "gapfinder/distances.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/sort_scratch.h"
#include "gapfinder/write.h"

namespace vof::gapfinder {

namespace {

// Pairs per work item of the scatter into the source's order.
constexpr std::size_t pairs_per_chunk = 1 << 16;

// The sorts' memory, reserved as the reading's first block foretells the
// rows, so that the reading writes the z values there as it places them.
// None for a pipe, or when there is no address space for it.
ZKeyBuffer scratch_for_keys(std::optional<SortScratch>& scratch, int threads) {
  return ZKeyBuffer{
      [&scratch, threads](std::size_t expected, std::size_t most) -> std::span<double> {
        if (most == 0) return {};
        try {
          scratch = SortScratch::reserved(most);
        } catch (const std::bad_alloc&) {
          return {};
        }
        scratch->fault_in_keys(expected, threads);
        return {scratch->keys(), scratch->capacity()};
      }};
}

// distances[place of row j in the source] = the distance of row j.
void scatter_to_source_order(std::span<const std::uint32_t> places, std::span<const KeyIndex> pairs,
                             std::span<double> distances, int threads) {
  parallel_chunks(pairs.size(), pairs.size() / pairs_per_chunk + 1, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t j = begin; j < end; ++j) {
                      const KeyIndex pair = pairs[j];  // packed: read by value
                      distances[places[j]] = pair.key;
                    }
                  });
}

}  // namespace

PipelineResult run_pipeline(const RowSource& source, const PipelineOptions& options,
                            const RequestedOutputs& outputs, StageReports* reports) {
  const int threads = options.threads;
  StageTimer timer;
  PipelineResult result;

  // The two sorts share their memory; it is given back before the writing.
  std::optional<SortScratch> scratch;
  result.table =
      read_rows(source, threads, scratch_for_keys(scratch, threads), outputs.source_nan_rows);
  VectorTable& table = result.table;
  if (reports != nullptr) reports->read(table.end);
  const std::span<TableRow> rows = table.rows;
  const auto row_count = static_cast<std::int64_t>(rows.size());
  timer.finish("read");

  result.cutoffs = find_cutoffs(rows, table.cutoff_folds, threads);
  table.cutoff_folds.reset();
  if (reports != nullptr) reports->cutoffs(result.cutoffs);
  timer.finish("cutoffs");

  // Where each sorted row stood in the source, when the caller asks for
  // the distances in the source's order.
  std::unique_ptr<std::uint32_t[]> places;
  if (!outputs.source_order_distances.empty()) {
    if (outputs.source_order_distances.size() != rows.size()) {
      throw std::invalid_argument("source-order distances: room for " +
                                  std::to_string(outputs.source_order_distances.size()) +
                                  " values, the table has " + std::to_string(rows.size()) +
                                  " rows");
    }
    places = std::make_unique_for_overwrite<std::uint32_t[]>(rows.size());
  }
  if (scratch && table.z_keys_ascend) {
    scratch->fit_to(rows.size());
  } else {
    table.z_keys_ascend.reset();
    scratch.emplace(rows.size(), threads);
  }
  std::optional<std::vector<std::uint32_t>> vectors = sort_by_z(
      rows, table.z_keys_ascend, result.cutoffs.x_cutoff, threads, *scratch,
      places ? std::span<std::uint32_t>(places.get(), rows.size()) : std::span<std::uint32_t>());
  timer.finish("first-sort");

  const Bands bands =
      build_bands(rows, table.side, result.cutoffs.x_cutoff, threads, std::move(vectors));
  result.vof_count = bands.vof_count;
  result.area_total = bands.area_total;
  if (reports != nullptr) reports->bands(result.cutoffs, row_count, bands);
  timer.finish("bands");

  const std::span<KeyIndex> pairs(scratch->pairs(), rows.size());
  compute_distances(rows, table.side, bands.index, options.z_spacing, threads, pairs);
  if (places) {
    scatter_to_source_order({places.get(), rows.size()}, pairs, outputs.source_order_distances,
                            threads);
    places.reset();
  }
  if (reports != nullptr) reports->distances(row_count);
  timer.finish("distances");

  result.near.emplace(pairs, options.max_distance, threads);
  scratch.reset();
  timer.finish("second-sort");

  if (outputs.distance_file != nullptr) {
    write_distance_file(*outputs.distance_file, rows, table.side, result.near->pairs(),
                        options.max_distance, threads);
    timer.finish("write");
  }
  return result;
}

}  // namespace vof::gapfinder
