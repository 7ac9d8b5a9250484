#include "vof_distance/surface_plane_cut.h"

#include <algorithm>
#include <cmath>

namespace vof {

namespace {

// The volume for alpha in [0, 1/2], with m1 <= m2 <= m3 summing to 1.
double lower_half_volume(double m1, double m2, double m3, double alpha) {
  const double m12 = m1 + m2;
  if (alpha < m1) return alpha * alpha * alpha / (6.0 * m1 * m2 * m3);
  if (alpha < m2) return alpha * (alpha - m1) / (2.0 * m2 * m3) + m1 * m1 / (6.0 * m2 * m3);
  const double corners = m1 * m1 * (m1 - 3.0 * alpha) + m2 * m2 * (m2 - 3.0 * alpha);
  if (alpha < std::min(m3, m12)) {
    return (alpha * alpha * (3.0 * m12 - alpha) + corners) / (6.0 * m1 * m2 * m3);
  }
  if (m3 < m12) {
    return (alpha * alpha * (3.0 - 2.0 * alpha) + corners + m3 * m3 * (m3 - 3.0 * alpha)) /
           (6.0 * m1 * m2 * m3);
  }
  return (2.0 * alpha - m12) / (2.0 * m3);
}

}  // namespace

CutNormal cut_normal(const std::array<double, 3>& n) {
  CutNormal a{std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])};
  double sum = a[0] + a[1] + a[2];
  for (double& c : a) c = std::max(c / sum, smallest_cut_component);
  sum = a[0] + a[1] + a[2];
  for (double& c : a) c /= sum;
  return a;
}

namespace {

// cut_volume with the components already ascending.
double sorted_cut_volume(const std::array<double, 3>& m, double alpha) {
  if (alpha <= 0.0) return 0.0;
  if (alpha >= 1.0) return 1.0;
  if (alpha <= 0.5) return lower_half_volume(m[0], m[1], m[2], alpha);
  return 1.0 - lower_half_volume(m[0], m[1], m[2], 1.0 - alpha);
}

std::array<double, 3> ascending(const CutNormal& a) {
  std::array<double, 3> m = a;
  std::sort(m.begin(), m.end());
  return m;
}

}  // namespace

double cut_volume(const CutNormal& a, double alpha) {
  return sorted_cut_volume(ascending(a), alpha);
}

double cut_constant(const CutNormal& a, double fraction) {
  // Sorted once for every halving: each volume is cut_volume's.
  const std::array<double, 3> m = ascending(a);
  const double f = std::clamp(fraction, 0.0, 1.0);
  double low = 0.0;
  double high = 1.0;
  // Two hundred halvings pass any alpha a double can tell from its neighbour
  // except in the subnormal range, where the cut is a point anyway.
  for (int step = 0; step < 200; ++step) {
    const double middle = 0.5 * (low + high);
    if (middle <= low || middle >= high) break;
    // Without a branch: which half is kept is seldom foreseeable.
    const bool below = sorted_cut_volume(m, middle) < f;
    low = below ? middle : low;
    high = below ? high : middle;
  }
  return 0.5 * (low + high);
}

}  // namespace vof
