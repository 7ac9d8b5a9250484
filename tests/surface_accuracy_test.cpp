// The distances to the reconstructed interface against the analytic ones
// on vof-generate's shape samples (fractions exact to far better than
// 1e-4), in cell sizes (the cube root of the row's weight): over the rows
// within 3 cells of the interface, a mean error of at most 0.04 and a
// largest of at most 0.15, the mean error smaller on the finer grid, and
// no row anywhere more than half a cell off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/generate/shape_model.h"
#include "vof_distance/surface_distance.h"

namespace vof {
namespace {

using generate::ShapeKind;

struct Errors {
  double mean_near = 0.0;  // rows within 3 cells of the interface
  double largest_near = 0.0;
  double largest = 0.0;  // every row
};

Errors measure(ShapeKind kind, int cells, bool stretched) {
  const generate::ShapeSample sample = generate::shape_sample(kind, cells, stretched);
  const auto n = static_cast<std::size_t>(generate::shape_rows(sample));
  std::vector<double> x(n), y(n), z(n), weight(n), phase(n), truth(n);
  for (std::size_t r = 0; r < n; ++r) {
    const generate::ShapeRow row = generate::shape_row(sample, r);
    x[r] = row.x;
    y[r] = row.y;
    z[r] = row.z;
    weight[r] = row.weight;
    phase[r] = row.phase;
    truth[r] = generate::shape_signed_distance(kind, row.x, row.y, row.z);
  }
  const std::vector<double> d = surface_signed_distances({x, y, z, weight, phase}, 4);
  Errors e;
  std::size_t near = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const double h = std::cbrt(weight[r]);
    const double error = std::fabs(d[r] - truth[r]) / h;
    e.largest = std::max(e.largest, error);
    if (std::fabs(truth[r]) > 3.0 * h) continue;
    ++near;
    e.mean_near += error;
    e.largest_near = std::max(e.largest_near, error);
  }
  e.mean_near /= static_cast<double>(near);
  return e;
}

struct AccuracyCase {
  ShapeKind kind;
  bool stretched;
};

class SurfaceAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(SurfaceAccuracy, MeetsTheTargetsAndImprovesWithTheGrid) {
  const auto [kind, stretched] = GetParam();
  const Errors coarse = measure(kind, 5, stretched);
  const Errors fine = measure(kind, 11, stretched);
  for (const Errors& e : {coarse, fine}) {
    EXPECT_LE(e.mean_near, 0.04);
    EXPECT_LE(e.largest_near, 0.15);
    EXPECT_LE(e.largest, 0.5);
  }
  EXPECT_LT(fine.mean_near, coarse.mean_near);
}

std::string case_name(const ::testing::TestParamInfo<AccuracyCase>& info) {
  return generate::shape_name(info.param.kind) + (info.param.stretched ? "Stretched" : "Uniform");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SurfaceAccuracy,
    ::testing::Values(AccuracyCase{ShapeKind::plane, false}, AccuracyCase{ShapeKind::plane, true},
                      AccuracyCase{ShapeKind::sphere, false}, AccuracyCase{ShapeKind::sphere, true},
                      AccuracyCase{ShapeKind::wave, false}, AccuracyCase{ShapeKind::wave, true}),
    case_name);

}  // namespace
}  // namespace vof
