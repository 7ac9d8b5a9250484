#pragma once

// Finds the band at which the linear start-band scan stops, in logarithmic
// time per row. The scan stops at the first band b with
// !(|z - test_z[b]| > reach). Over a stretch of bands whose test z values are
// non-decreasing and not NaN, the rounded difference z - test_z[b] is
// non-increasing in b (subtraction rounds monotonically, infinities
// included), so "difference > reach" holds on a prefix of the stretch, and
// the first band past that prefix is the only candidate: if it fails too,
// every later difference lies below -reach and fails as well. A NaN
// difference (NaN z, or infinite z meeting an equal test z) compares false,
// so it lands on that candidate and stops the scan there, as in the scan.
//
// The table is sorted by z, so the test z values normally form one such
// stretch. NaN keys leave the sort's order undefined around them, so the
// values are cut into maximal sorted stretches up to the first NaN (where
// every scan stops, its difference being NaN) and searched stretch by
// stretch.

#include <cstdint>
#include <span>
#include <vector>

namespace vof::gapfinder {

class StartBandSearch {
 public:
  StartBandSearch(std::span<const double> test_z, double z_spacing);

  std::int64_t find(double z) const;

 private:
  std::span<const double> test_z_;
  double reach_;
  // First band of each sorted stretch, then the end of the last stretch
  // (the first NaN band, or the band count).
  std::vector<std::int64_t> stretch_begin_;
};

}  // namespace vof::gapfinder
