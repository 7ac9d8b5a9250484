/*
 * Computes bin statistics from rows held in columns, with plain loops and its own NaN rule.
 * column_statistics_plain places each row, gathers the members per bin in row order and passes
 * each bin to member_statistics_plain, which also serves callers that already have one bin's
 * members. Its second loop depends on the means finished after the first.
 */
#include "bandprofile/statistics_plain.h"

#include <cmath>
#include <vector>

#include "common/fixed_bins.h"

namespace vof::bandprofile {

namespace {

// A running sum or product whose left operand is NaN stays that NaN, its
// sign and payload kept, whatever the right one is.
double plus_left(double sum, double value) { return std::isnan(sum) ? sum : sum + value; }
// When both operands are NaN, the language does not say which one a plain operation returns, so
// the explicit test decides it.
double times_left(double a, double b) { return std::isnan(a) ? a : a * b; }

}  // namespace

BinStatistics member_statistics_plain(double centre, std::span<const MemberPlain> members) {
  double weight = 0.0;
  double u = 0.0;
  double v = 0.0;
  double w = 0.0;
  for (const MemberPlain& m : members) {
    weight = plus_left(weight, m.weight);
    u = plus_left(u, times_left(m.u, m.weight));
    v = plus_left(v, times_left(m.v, m.weight));
    w = plus_left(w, times_left(m.w, m.weight));
  }
  BinStatistics s;
  s.centre = centre;
  s.count = static_cast<std::int64_t>(members.size());
  // For u values 1 and 4 with weights 1 and 2, the sum is 9 and the weight 3, so the mean is 3;
  // the deviations add 4 and 2, and the RMS is the root of 6 / 3, about 1.414.
  s.mean_u = u / weight;
  s.mean_v = v / weight;
  s.mean_w = w / weight;
  double deviation_u = 0.0;
  double deviation_v = 0.0;
  double deviation_w = 0.0;
  for (const MemberPlain& m : members) {
    const double du = m.u - s.mean_u;
    const double dv = m.v - s.mean_v;
    const double dw = m.w - s.mean_w;
    deviation_u = plus_left(deviation_u, times_left(du * du, m.weight));
    deviation_v = plus_left(deviation_v, times_left(dv * dv, m.weight));
    deviation_w = plus_left(deviation_w, times_left(dw * dw, m.weight));
  }
  // Replacing pow with sqrt would change special cases: negative infinity gives positive infinity
  // here but NaN from sqrt.
  s.rms_u = std::pow(deviation_u / weight, 0.5);
  s.rms_v = std::pow(deviation_v / weight, 0.5);
  s.rms_w = std::pow(deviation_w / weight, 0.5);
  return s;
}

EnsembleStatistics column_statistics_plain(const EnsembleColumns& columns,
                                           const Arguments& arguments) {
  const BinTable centres = bin_centres(arguments.distance_scale);
  const double reach = bin_reach(arguments.half_width);
  std::vector<std::vector<MemberPlain>> members(bin_total);
  for (std::size_t r = 0; r < columns.distance.size(); ++r) {
    const std::int8_t b = place_distance_plain(columns.distance[r], centres, reach);
    // Rows outside the bins are dropped before the index is used, so binned_total counts placed
    // rows only.
    if (b == no_bin) continue;
    members[static_cast<std::size_t>(b)].push_back(
        MemberPlain{columns.u[r], columns.v[r], columns.w[r], columns.weight[r]});
  }
  EnsembleStatistics result;
  for (int b = 0; b < bin_total; ++b) {
    const auto& bin = members[static_cast<std::size_t>(b)];
    result.bins.push_back(member_statistics_plain(centres[static_cast<std::size_t>(b)], bin));
    result.binned_total += static_cast<std::int64_t>(bin.size());
  }
  return result;
}

}  // namespace vof::bandprofile
