/*
 * Turns one bin's folded sums into its means, RMS deviations, covariances and standard errors. The
 * sums are of deviations from the shift, so the means need the shift added back, while variances
 * and covariances do not change under it.
 */
#include "vof_profile/profile_sums.h"

#include <cmath>
#include <limits>

namespace vof::profile {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A variance below zero comes from rounding when every weight is >= 0 (the
// true value is >= 0 then); with negative weights it may be the true value.
DoubleDouble settled_variance(DoubleDouble variance, bool negative_weights) {
  // Left negative, a rounding error of -1e-20 would make sqrt return NaN for a bin of equal
  // values.
  if (variance.hi < 0.0 && !negative_weights) return {};
  return variance;
}

// sqrt, with +0 for either zero.
double root(double variance) { return variance == 0.0 ? 0.0 : std::sqrt(variance); }

}  // namespace

BinStatistics bin_statistics(const BinSums& folded) {
  // A copy, so that flushing the part-filled group leaves the caller's sums as they were.
  BinSums s = folded;
  if (s.in_group > 0) flush_group(s);
  BinStatistics r;
  r.rows = s.rows;
  r.weight = s.total[sum_x].hi;
  r.nonfinite_rows = s.nonfinite_rows;
  const DoubleDouble W = s.total[sum_x];
  r.defined = s.rows > 0 && s.nonfinite_rows == 0 && W.hi != 0.0 && !std::isnan(W.hi);
  if (!r.defined) {
    r.mean_u = r.mean_v = r.mean_w = nan;
    r.rms_u = r.rms_v = r.rms_w = nan;
    r.cov_uv = r.cov_uw = r.cov_vw = nan;
    r.tke = nan;
    r.sem_u = r.sem_v = r.sem_w = nan;
    r.n_eff = nan;
    return r;
  }
  const bool negative = s.negative_weights > 0;
  const DoubleDouble m_u = s.total[sum_u] / W;
  const DoubleDouble m_v = s.total[sum_v] / W;
  const DoubleDouble m_w = s.total[sum_w] / W;
  r.mean_u = (m_u + s.shift_u).hi;
  r.mean_v = (m_v + s.shift_v).hi;
  r.mean_w = (m_w + s.shift_w).hi;
  const DoubleDouble var_u = settled_variance(s.total[sum_uu] / W - m_u * m_u, negative);
  const DoubleDouble var_v = settled_variance(s.total[sum_vv] / W - m_v * m_v, negative);
  const DoubleDouble var_w = settled_variance(s.total[sum_ww] / W - m_w * m_w, negative);
  r.rms_u = root(var_u.hi);
  r.rms_v = root(var_v.hi);
  r.rms_w = root(var_w.hi);
  r.cov_uv = (s.total[sum_uv] / W - m_u * m_v).hi;
  r.cov_uw = (s.total[sum_uw] / W - m_u * m_w).hi;
  r.cov_vw = (s.total[sum_vw] / W - m_v * m_w).hi;
  r.tke = ((var_u + var_v + var_w) * 0.5).hi;
  // Weights 1, 1 and 2 give W = 4 and a sum of squares of 6, so q = 1.633 and n_eff = 2.667, fewer
  // than the 3 rows.
  const double q = W.hi / std::sqrt(s.total[sum_xx].hi);
  r.n_eff = q * q;
  if (s.rows < 2) {
    r.sem_u = r.sem_v = r.sem_w = nan;
  } else {
    // q has the sign of W, which negative weights can make negative; fabs keeps the error from
    // turning negative with it.
    r.sem_u = r.rms_u / std::fabs(q);
    r.sem_v = r.rms_v / std::fabs(q);
    r.sem_w = r.rms_w / std::fabs(q);
  }
  return r;
}

}  // namespace vof::profile
