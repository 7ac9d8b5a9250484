#pragma once

// Per-bin weighted statistics. The sums grow row by row in ensemble order as
// rows are placed; the weighted means follow from them, and a second pass
// over the stored members, in the same order, gives the weighted RMS
// deviations. Floating-point addition is not associative, so the order of
// every sum is part of the result.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bandprofile/bins.h"
#include "bandprofile/member_store.h"

namespace vof::bandprofile {

struct BinSums {
  std::int64_t count = 0;
  double weight = 0.0;
  double u = 0.0;  // sum of u x weight
  double v = 0.0;  // sum of v x weight
  double w = 0.0;  // sum of w x weight
};

// One bin while the rows are placed: its running sums and its members.
struct BinAccumulator {
  BinSums sums;
  MemberStore members;

  void add(const Member& m) {
    sums.count += 1;
    sums.weight += m.weight;
    sums.u += m.u * m.weight;
    sums.v += m.v * m.weight;
    sums.w += m.w * m.weight;
    members.append(m);
  }
};

using BinAccumulators = std::vector<BinAccumulator>;  // bin_total entries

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

// Means from the sums, deviations from one ordered pass over the members. A
// bin whose weights sum to zero divides by zero and yields NaN or infinite
// values, which are reported like any others.
BinStatistics bin_statistics(double centre, const BinAccumulator& bin);

// The same computation member by member through the store's index.
BinStatistics bin_statistics_plain(double centre, const BinAccumulator& bin);

// All 13 bins; bins are independent, so they are computed in parallel.
std::vector<BinStatistics> all_bin_statistics(const BinTable& centres, const BinAccumulators& bins,
                                              int threads);

// "%0.3f %d %g %g %g %g %g %g\n" of the centre, the count, the three means
// and the three RMS deviations.
std::string format_statistics_line(const BinStatistics& s);

// The 13 lines in bin order.
std::string format_statistics(std::span<const BinStatistics> bins);

}  // namespace vof::bandprofile
