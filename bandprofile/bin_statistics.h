#pragma once

// What stats-output tells of one bin: its centre, its number of members and
// the weighted means and root-mean-square deviations of u, v and w; and
// what a pipeline gives for the whole ensemble.

#include <cstdint>
#include <vector>

namespace vof::bandprofile {

struct BinStatistics {
  double centre = 0.0;
  std::int64_t count = 0;
  double mean_u = 0.0;
  double mean_v = 0.0;
  double mean_w = 0.0;
  double rms_u = 0.0;
  double rms_v = 0.0;
  double rms_w = 0.0;
};

struct EnsembleStatistics {
  std::vector<BinStatistics> bins;  // the 13 bins in order
  std::int64_t binned_total = 0;    // rows placed in any bin
};

}  // namespace vof::bandprofile
