#pragma once

// What both pipelines (the fast one and the plain one) are given, and what
// they tell their caller between the stages, in run order: the programs
// print their progress lines there (and may throw to end the run).

#include <cstdint>

#include "common/table_reader.h"
#include "gapfinder/bands.h"
#include "gapfinder/cutoffs.h"

namespace vof::gapfinder {

struct PipelineOptions {
  double z_spacing = 0.0;
  double max_distance = 0.0;
  int threads = 1;
};

class StageReports {
 public:
  // Where the reading ended (and how many rows it gave).
  virtual void read(const TableEnd& end) = 0;
  virtual void cutoffs(const Cutoffs& cutoffs) = 0;
  virtual void bands(const Cutoffs& cutoffs, std::int64_t row_count, const Bands& bands) = 0;
  virtual void distances(std::int64_t row_count) = 0;

 protected:
  ~StageReports() = default;
};

}  // namespace vof::gapfinder
