#pragma once

// gapfinder-plain's stages in order, each the plain twin of a stage of the
// fast pipeline (pipeline.h), on one thread, through the C library's
// streams. Nothing here calls a fast function.

#include <cstdint>
#include <cstdio>

#include "gapfinder/stage_reports.h"

namespace vof::gapfinder {

// The plain program opens its outputs once the reading is reported, so the
// distance file is asked for when the pipeline reaches it.
class PlainStageReports : public StageReports {
 public:
  virtual std::FILE* distance_file() = 0;

 protected:
  ~PlainStageReports() = default;
};

// Reads `input` (`input_size` bytes, or -1 when not known) to its end and
// writes the distance file, the near rows in the order of the plain second
// sort.
void run_plain_pipeline(std::FILE* input, std::int64_t input_size, const PipelineOptions& options,
                        PlainStageReports& reports);

}  // namespace vof::gapfinder
