#pragma once

// The running sums of one bin's statistics and how a member is folded into
// them: the weights and weighted components (giving the weighted means),
// then the weighted squared deviations from those means (giving the RMS
// deviations). Floating-point addition is not associative, so every sum
// runs over the members in ensemble order, the running sum on the left;
// the in-memory path and the two readings of a file both fold through these
// functions, which is what makes their bytes the same.

#include <cmath>
#include <cstdint>

#include "bandprofile/bin_statistics.h"
#include "bandprofile/member_store.h"
#include "bandprofile/ordered_arithmetic.h"

namespace vof::bandprofile {

struct Sums {
  double weight = 0.0;
  double u = 0.0;  // of u x weight
  double v = 0.0;
  double w = 0.0;
};

struct Deviations {
  double u = 0.0;  // of (u - mean u)^2 x weight
  double v = 0.0;
  double w = 0.0;
};

// sum += value, written out: the running sum is the left operand.
inline void add_to_sums(Sums& sum, const Member& m) {
  sum.weight = add_left(sum.weight, m.weight);
  sum.u = add_left(sum.u, multiply_left(m.u, m.weight));
  sum.v = add_left(sum.v, multiply_left(m.v, m.weight));
  sum.w = add_left(sum.w, multiply_left(m.w, m.weight));
}

// Adds one member's weighted squared deviation from the means.
inline void add_deviation(Deviations& sum, const Member& m, const BinStatistics& s) {
  const double du = m.u - s.mean_u;
  const double dv = m.v - s.mean_v;
  const double dw = m.w - s.mean_w;
  sum.u = add_left(sum.u, multiply_left(du * du, m.weight));
  sum.v = add_left(sum.v, multiply_left(dv * dv, m.weight));
  sum.w = add_left(sum.w, multiply_left(dw * dw, m.weight));
}

// The centre, the count and the weighted means; a bin whose weights sum to
// zero divides by zero and yields NaN or infinite values.
inline BinStatistics means_of(double centre, std::int64_t count, const Sums& sum) {
  BinStatistics s;
  s.centre = centre;
  s.count = count;
  s.mean_u = sum.u / sum.weight;
  s.mean_v = sum.v / sum.weight;
  s.mean_w = sum.w / sum.weight;
  return s;
}

inline void set_rms(BinStatistics& s, const Deviations& sum, double weight) {
  s.rms_u = std::pow(sum.u / weight, 0.5);
  s.rms_v = std::pow(sum.v / weight, 0.5);
  s.rms_w = std::pow(sum.w / weight, 0.5);
}

}  // namespace vof::bandprofile
