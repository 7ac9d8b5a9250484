#pragma once

// One bin's running sums and the statistics formed from them. The sums are
// those of the deviations from a shift, the first member's u, v and w (so
// a mean of 1e8 does not swamp a spread of 1e-3), in groups of
// group_members members in the bin's order, each group summed in double
// and added to double-double totals. This is the definition of the
// result: every path that folds a bin's members in ensemble order through
// fold_member gives the same bits, whatever the threads or the reading.

#include <array>
#include <cstddef>
#include <cstdint>

#include "vof_profile/double_double.h"

namespace vof::profile {

inline constexpr int group_members = 32;

// The summed terms, for x = weight, du = u - shift_u, and so on.
enum Term : std::size_t {
  sum_x,   // x
  sum_xx,  // x * x
  sum_u,   // x * du
  sum_v,   // x * dv
  sum_w,   // x * dw
  sum_uu,  // (x * du) * du
  sum_vv,  // (x * dv) * dv
  sum_ww,  // (x * dw) * dw
  sum_uv,  // (x * du) * dv
  sum_uw,  // (x * du) * dw
  sum_vw,  // (x * dv) * dw
  term_count
};

struct BinSums {
  std::int64_t rows = 0;
  std::int64_t nonfinite_rows = 0;    // with a NaN or infinite u, v, w or weight
  std::int64_t negative_weights = 0;  // rows of weight < 0
  double shift_u = 0.0;
  double shift_v = 0.0;
  double shift_w = 0.0;
  int in_group = 0;
  std::array<double, term_count> group{};
  std::array<DoubleDouble, term_count> total{};
};

inline void flush_group(BinSums& s) {
  for (std::size_t t = 0; t < term_count; ++t) {
    s.total[t] = s.total[t] + s.group[t];
    s.group[t] = 0.0;
  }
  s.in_group = 0;
}

// Folds the next member of the bin, in the bin's order.
inline void fold_member(BinSums& s, double u, double v, double w, double x) {
  if (s.rows == 0) {
    s.shift_u = u;
    s.shift_v = v;
    s.shift_w = w;
  }
  const double du = u - s.shift_u;
  const double dv = v - s.shift_v;
  const double dw = w - s.shift_w;
  const double xu = x * du;
  const double xv = x * dv;
  const double xw = x * dw;
  std::array<double, term_count>& g = s.group;
  g[sum_x] += x;
  g[sum_xx] += x * x;
  g[sum_u] += xu;
  g[sum_v] += xv;
  g[sum_w] += xw;
  g[sum_uu] += xu * du;
  g[sum_vv] += xv * dv;
  g[sum_ww] += xw * dw;
  g[sum_uv] += xu * dv;
  g[sum_uw] += xu * dw;
  g[sum_vw] += xv * dw;
  // NaN exactly when one of the four is NaN or infinite.
  const double probe = (u - u) + (v - v) + (w - w) + (x - x);
  s.nonfinite_rows += probe != probe;
  s.negative_weights += x < 0.0;
  ++s.rows;
  if (++s.in_group == group_members) flush_group(s);
}

// The statistics of one bin. NaN throughout (but rows and weight) for a
// bin with no rows, a total weight of 0 or NaN, or a member with a NaN or
// infinite u, v, w or weight; standard errors NaN for fewer than 2 rows.
struct BinStatistics {
  std::int64_t rows = 0;
  double weight = 0.0;  // the sum of the members' weights
  double mean_u = 0.0, mean_v = 0.0, mean_w = 0.0;
  double rms_u = 0.0, rms_v = 0.0, rms_w = 0.0;
  double cov_uv = 0.0, cov_uw = 0.0, cov_vw = 0.0;
  double tke = 0.0;
  double sem_u = 0.0, sem_v = 0.0, sem_w = 0.0;
  double n_eff = 0.0;
  std::int64_t nonfinite_rows = 0;  // members with a NaN or infinite u, v, w or weight
  bool defined = false;             // false: the NaN bin above
};

// From the sums, the last part-filled group included:
//   W = sum x; m_u = (sum x du) / W; mean_u = shift_u + m_u;
//   var_u = (sum x du du) / W - m_u^2 (0 where rounding makes it negative
//   and no weight is; NaN for the RMS where it is negative otherwise);
//   rms_u = sqrt(var_u); cov_uv = (sum x du dv) / W - m_u m_v;
//   tke = (var_u + var_v + var_w) / 2; q = W / sqrt(sum x^2),
//   n_eff = q^2, sem_u = rms_u / |q|; all in double-double, each result
//   rounded to double once.
BinStatistics bin_statistics(const BinSums& sums);

}  // namespace vof::profile
