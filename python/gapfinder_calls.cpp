#include "python/gapfinder_calls.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/huge_pages.h"
#include "common/record_sort.h"
#include "common/threads.h"
#include "gapfinder/interface_rows.h"
#include "gapfinder/pipeline.h"

namespace vof::python_module {

namespace {

// Rows are addressed by 32-bit positions in the sort pairs and the band
// index, as in the program.
constexpr std::size_t max_gapfinder_rows = std::numeric_limits<std::uint32_t>::max() - 1;

Values allocate_values(std::size_t count) {
  // malloc(0) may give a null pointer, which an array cannot own. calloc:
  // a large block comes as fresh pages, cleared for nothing, and the
  // huge-page advice is then not taken for a read of unset memory.
  void* p = std::calloc(std::max<std::size_t>(count, 1), sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  advise_huge_pages(p, count * sizeof(double));
  return Values(static_cast<double*>(p));
}

// Rows per chunk of the gathering of the near rows: each row is a miss in
// the table, so the chunks are small enough for every thread to have some.
constexpr std::size_t near_rows_per_chunk = 1 << 12;

// The rows of the distance file, in its order: u v w weight and distance.
Values near_rows(std::span<const gapfinder::TableRow> rows, const gapfinder::SideRows& side,
                 std::span<const KeyIndex> near, int threads) {
  Values values = allocate_values(near.size() * 5);
  parallel_chunks(near.size(), near.size() / near_rows_per_chunk + 1, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t i = begin; i < end; ++i) {
                      const KeyIndex pair = near[i];  // packed: read by value
                      const gapfinder::WrittenValues row =
                          gapfinder::written_values(rows[pair.index], side);
                      double* out = &values[i * 5];
                      out[0] = row.u;
                      out[1] = row.v;
                      out[2] = row.w;
                      out[3] = row.weight;
                      out[4] = pair.key;
                    }
                  });
  return values;
}

}  // namespace

GapfinderResult run_gapfinder(const TableView& table, double z_spacing, double max_distance,
                              int threads) {
  if (table.columns != static_cast<std::size_t>(gapfinder::input_columns)) {
    throw std::invalid_argument("table: expected 9 columns (x y z u v w weight phase area), got " +
                                std::to_string(table.columns));
  }
  if (table.rows > max_gapfinder_rows) {
    throw std::invalid_argument("table: more than " + std::to_string(max_gapfinder_rows) + " rows");
  }
  GapfinderResult result;
  result.distance = allocate_values(table.rows);
  const gapfinder::CallerRows source{table.data, table.rows, table.row_stride, table.column_stride};
  gapfinder::RequestedOutputs outputs;
  outputs.source_order_distances = {result.distance.get(), table.rows};
  outputs.source_nan_rows = &result.nan_masks;
  gapfinder::PipelineResult run = gapfinder::run_pipeline(
      source, gapfinder::PipelineOptions{z_spacing, max_distance, threads}, outputs);

  const gapfinder::Cutoffs& cutoffs = run.cutoffs;
  result.row_count = static_cast<std::int64_t>(run.table.rows.size());
  result.y_cutoff = cutoffs.y_cutoff;
  result.x_cutoff = cutoffs.x_cutoff;
  result.vof_count = run.vof_count;
  result.area_total = run.area_total;
  if (const auto word =
          gapfinder::selection_word(cutoffs.interface_rows, result.row_count, result.vof_count,
                                    cutoffs.y_cutoff, cutoffs.x_cutoff)) {
    result.warnings.push_back(word->text);
  }
  result.near = near_rows(run.table.rows, run.table.side, run.near->pairs(), threads);
  result.near_count = run.near->pairs().size();
  return result;
}

}  // namespace vof::python_module
