#pragma once

// gapfinder's stages in order, once, for the program and the Python module
// alike: read, cut-offs, first sort, bands, distances, second sort and, when
// the caller gives a file, the distance file. What the program tells the
// user between the stages goes through StageReports; what the module wants
// besides (every row's distance in the caller's order) is an output it asks
// for, and a run that does not ask pays nothing for it.

#include <cstdint>
#include <optional>
#include <span>

#include "common/output_file.h"
#include "gapfinder/bands.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/interface_rows.h"
#include "gapfinder/read.h"
#include "gapfinder/second_sort.h"
#include "gapfinder/stage_reports.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {

// What the caller asks for beyond the pipeline's result.
struct RequestedOutputs {
  // The near rows written to this file as `output` is (not committed).
  OutputFile* distance_file = nullptr;
  // Every row's distance at its place in the source (as many values as it
  // has rows), written once the distances are known.
  std::span<double> source_order_distances = {};
  // The source's rows holding a NaN, counted as they are read (caller's
  // rows only: a file's are not counted).
  NanRowCounts* source_nan_rows = nullptr;
};

struct PipelineResult {
  VectorTable table;  // its rows in z order
  Cutoffs cutoffs{};
  std::int64_t vof_count = 0;
  double area_total = 0.0;
  // The near rows' pairs in the distance file's order (pairs at table.rows).
  std::optional<NearOrder> near;
};

PipelineResult run_pipeline(const RowSource& source, const PipelineOptions& options,
                            const RequestedOutputs& outputs, StageReports* reports = nullptr);

}  // namespace vof::gapfinder
