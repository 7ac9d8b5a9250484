// The pieces of the reconstructed interface: the plane cut's volume against
// the inclusion-exclusion sum over the cube's corners, its inversion, the
// clipped polygon against its box and plane, the distance to it against a
// dense sampling of it, and the cell widths recovered from the centres.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "vof_distance/surface_lattice.h"
#include "vof_distance/surface_normal.h"
#include "vof_distance/surface_piece.h"
#include "vof_distance/surface_pieces.h"
#include "vof_distance/surface_plane_cut.h"

namespace vof {
namespace {

// The volume of a . q <= alpha in the unit cube, as the signed sum over the
// corners v of max(0, alpha - a . v)^3 / (6 a0 a1 a2).
double corner_sum_volume(const CutNormal& a, double alpha) {
  double sum = 0.0;
  for (int v = 0; v < 8; ++v) {
    const double at = a[0] * (v & 1) + a[1] * ((v >> 1) & 1) + a[2] * ((v >> 2) & 1);
    const double reach = std::max(alpha - at, 0.0);
    const int ones = (v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1);
    sum += (ones % 2 == 0 ? 1.0 : -1.0) * reach * reach * reach;
  }
  return sum / (6.0 * a[0] * a[1] * a[2]);
}

TEST(SurfacePlaneCut, VolumeIsTheCornerSumAndItsInversionCutsTheFraction) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 2000; ++trial) {
    // Components well away from 0, where the corner sum is itself accurate.
    const CutNormal a = cut_normal({0.05 + unit(random), 0.05 + unit(random), 0.05 + unit(random)});
    const double alpha = unit(random);
    EXPECT_NEAR(cut_volume(a, alpha), corner_sum_volume(a, alpha), 1e-11) << trial;
    const double f = unit(random);
    EXPECT_NEAR(cut_volume(a, cut_constant(a, f)), f, 1e-14);
    EXPECT_NEAR(cut_volume(a, alpha) + cut_volume(a, 1.0 - alpha), 1.0, 1e-14);
  }
}

TEST(SurfacePlaneCut, NearlyAxisAlignedNormalsStayAccurate) {
  // An axis-aligned plane: the volume is alpha itself, up to the smallest
  // component's tilt.
  const CutNormal a = cut_normal({0.0, 0.0, 1.0});
  for (const double f : {1e-9, 0.01, 0.3, 0.5, 0.97, 1.0 - 1e-9}) {
    EXPECT_NEAR(cut_constant(a, f), f, 1e-5) << f;
    EXPECT_NEAR(cut_volume(a, cut_constant(a, f)), f, 1e-13) << f;
  }
  EXPECT_EQ(cut_constant(a, -0.5), cut_constant(a, 0.0));
}

// The inversion by two hundred halvings of [0, 1], each volume by cut_volume itself.
double cut_constant_by_volumes(const CutNormal& a, double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  double low = 0.0, high = 1.0;
  for (int step = 0; step < 200; ++step) {
    const double middle = 0.5 * (low + high);
    if (middle <= low || middle >= high) break;
    (cut_volume(a, middle) < f ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

TEST(SurfacePlaneCut, InversionIsTheHalvingOfTheVolumes) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<CutNormal> normals{cut_normal({0.0, 0.0, 1.0}), cut_normal({1.0, 1.0, 1.0}),
                                 cut_normal({1.0, 2.0, 3.0}), cut_normal({3.0, 1e-7, 2.0})};
  for (int k = 0; k < 300; ++k) {
    normals.push_back(cut_normal({unit(random), unit(random) * unit(random), unit(random)}));
  }
  for (const CutNormal& a : normals) {
    for (double f : {-0.5, 0.0, 1e-300, 1e-9, 0.5, 1.0 - 1e-9, 1.0, 2.0}) {
      ASSERT_EQ(cut_constant(a, f), cut_constant_by_volumes(a, f)) << f;
      f = unit(random);
      ASSERT_EQ(cut_constant(a, f), cut_constant_by_volumes(a, f)) << f;
    }
  }
}

TEST(SurfacePiece, AnAxisGradientCutsAFlatRectangleAtTheFraction) {
  // +1 phase upward (gradient +z), 30 % of a box 1 x 2 x 4 about (0, 0, 0):
  // the +1 side is the top 1.2, so the plane lies at z = 2 - 1.2.
  const SurfacePiece piece = cut_piece({0.0, 0.0, 0.0}, {1.0, 2.0, 4.0}, {0.0, 0.0, 5.0}, 0.3);
  ASSERT_EQ(piece.count, 4);
  for (int c = 0; c < piece.count; ++c) {
    EXPECT_NEAR(piece.corners[c][2], 0.8, 1e-5);
    EXPECT_NEAR(std::fabs(piece.corners[c][0]), 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(piece.corners[c][1]), 1.0, 1e-12);
  }
  EXPECT_NEAR(piece.normal[2], -1.0, 1e-9);  // from the +1 side to the -1 side
  EXPECT_NEAR(piece_distance_squared(piece, {0.1, 0.2, 3.8}), 9.0, 1e-4);
  // Beside the rectangle: to its nearest edge.
  EXPECT_NEAR(piece_distance_squared(piece, {0.5 + 3.0, 0.0, 0.8 + 4.0}), 25.0, 1e-4);
}

// The least squared distance from p to points spread over the polygon.
double sampled_distance_squared(const SurfacePiece& piece, const Point& p) {
  double best = INFINITY;
  const auto& c = piece.corners;
  constexpr int steps = 60;
  for (int k = 1; k + 1 < piece.count; ++k) {
    for (int i = 0; i <= steps; ++i) {
      for (int j = 0; i + j <= steps; ++j) {
        const double s = static_cast<double>(i) / steps;
        const double t = static_cast<double>(j) / steps;
        double d = 0.0;
        for (int a = 0; a < 3; ++a) {
          const double q = c[0][a] + s * (c[k][a] - c[0][a]) + t * (c[k + 1][a] - c[0][a]);
          d += (p[a] - q) * (p[a] - q);
        }
        best = std::min(best, d);
      }
    }
  }
  return best;
}

TEST(SurfacePiece, PolygonLiesOnItsBoxAndPlaneAndItsDistanceIsTheSampledOne) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> signed_unit(-1.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const Point centre{signed_unit(random), signed_unit(random), signed_unit(random)};
    const Point widths{0.5 + unit(random), 0.5 + unit(random), 0.5 + unit(random)};
    const Point gradient{signed_unit(random), signed_unit(random), signed_unit(random)};
    const double f = 0.02 + 0.96 * unit(random);
    const SurfacePiece piece = cut_piece(centre, widths, gradient, f);
    ASSERT_GE(piece.count, 3);
    // Every corner on the box's surface and on the piece's plane.
    for (int c = 0; c < piece.count; ++c) {
      double outside = 0.0;
      bool on_face = false;
      for (int i = 0; i < 3; ++i) {
        const double offset = std::fabs(piece.corners[c][i] - centre[i]) - 0.5 * widths[i];
        outside = std::max(outside, offset);
        on_face = on_face || std::fabs(offset) < 1e-12;
      }
      EXPECT_LE(outside, 1e-12);
      EXPECT_TRUE(on_face);
      double height = 0.0;
      for (int i = 0; i < 3; ++i) {
        height += (piece.corners[c][i] - piece.corners[0][i]) * piece.normal[i];
      }
      EXPECT_NEAR(height, 0.0, 1e-12);
    }
    // The normal leans toward -gradient (from the +1 side to the -1 side).
    EXPECT_LT(piece.normal[0] * gradient[0] + piece.normal[1] * gradient[1] +
                  piece.normal[2] * gradient[2],
              0.0);
    const Point p{3.0 * signed_unit(random), 3.0 * signed_unit(random), 3.0 * signed_unit(random)};
    const double exact = std::sqrt(piece_distance_squared(piece, p));
    const double sampled = std::sqrt(sampled_distance_squared(piece, p));
    EXPECT_LE(exact, sampled + 1e-12);
    EXPECT_NEAR(exact, sampled, 0.03 * (widths[0] + widths[1] + widths[2]));
  }
}

TEST(SurfaceLattice, WidthsFollowASmoothStretchingFromTheCentres) {
  // Faces at i^2 + 10 i: widths 2 i + 11, centres midway between faces.
  std::vector<double> centres;
  for (int i = 0; i < 12; ++i) {
    const double low = i * i + 10.0 * i;
    const double high = (i + 1.0) * (i + 1.0) + 10.0 * (i + 1.0);
    centres.push_back(0.5 * (low + high));
  }
  const std::vector<double> widths = widths_from_lines(centres);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(widths[i], 2.0 * i + 11.0, 1e-9) << i;
  EXPECT_TRUE(std::isnan(widths_from_lines({0.5})[0]));
  EXPECT_EQ(widths_from_lines({0.5, 2.5}), (std::vector<double>{2.0, 2.0}));
}

// A field of fractions on a grid of n0 x n1 x n2 cells (stretched along
// x), with the adversities a table can hold: full and empty cells, exact
// halves, rows missing (a hole in the lattice), a row repeated, NaN phases.
struct FractionField {
  std::vector<double> x, y, z, weight, phase;
  SurfaceColumns columns() const { return {x, y, z, weight, phase}; }
};

FractionField fraction_field(std::mt19937_64& random, int n0, int n1, int n2) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  FractionField field;
  const double tilt[3] = {unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
  for (int k = 0; k < n2; ++k) {
    for (int j = 0; j < n1; ++j) {
      for (int i = 0; i < n0; ++i) {
        const double choice = unit(random);
        if (choice < 0.03) continue;  // no row here
        double phase;
        const double level = tilt[0] * (i - n0 / 2) + tilt[1] * (j - n1 / 2) + tilt[2] * k;
        if (choice < 0.35) {
          phase = level > 0 ? 1.0 : -1.0;
        } else if (choice < 0.4) {
          phase = choice < 0.37 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
        } else {
          phase = 2.0 * unit(random) - 1.0;
        }
        field.x.push_back(i * i * 0.01 + i);
        field.y.push_back(0.5 * j);
        field.z.push_back(0.25 * k);
        field.weight.push_back(0.125);
        field.phase.push_back(phase);
        if (choice > 0.99) {  // the same point again, another fraction
          for (auto* column : {&field.x, &field.y, &field.z, &field.weight}) {
            column->push_back(column->back());
          }
          field.phase.push_back(2.0 * unit(random) - 1.0);
        }
      }
    }
  }
  return field;
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(SurfaceNormal, DifferencesInsideTheLatticeAreThePlainOnes) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 12; ++round) {
    const int n0 = 1 + round % 5, n1 = 2 + round % 3, n2 = 3 + round;
    const FractionField field = fraction_field(random, n0, n1, n2);
    const SurfaceColumns rows = field.columns();
    const SurfaceLattice lattice = build_surface_lattice(rows, 1 + round % 3);
    for (std::size_t r = 0; r < field.x.size(); ++r) {
      if (!lattice_member(rows, r)) continue;
      const LatticeIndex at{line_of(lattice, 0, field.x[r]), line_of(lattice, 1, field.y[r]),
                            line_of(lattice, 2, field.z[r])};
      // The cell's own fraction and others: it stands in for missing neighbours.
      for (const double fraction : {phase_fraction(field.phase[r]), unit(random), 0.0}) {
        const Point fast = difference_gradient(lattice, rows, at, fraction);
        const Point plain = difference_gradient_plain(lattice, rows, at, fraction);
        for (int axis = 0; axis < 3; ++axis) {
          ASSERT_EQ(bits(fast[axis]), bits(plain[axis])) << round << " " << r << " " << axis;
        }
      }
    }
    // The whole reconstruction, by the fast kernels and by their plain twins.
    const SurfaceReconstruction fast = reconstruct_surface(lattice, rows, 3);
    const SurfaceReconstruction plain = reconstruct_surface(lattice, rows, 1, true);
    ASSERT_EQ(fast.pieces.size(), plain.pieces.size()) << round;
    for (std::size_t k = 0; k < fast.pieces.size(); ++k) {
      ASSERT_EQ(fast.pieces[k].count, plain.pieces[k].count) << round << " " << k;
      for (int c = 0; c < fast.pieces[k].count; ++c) {
        for (int axis = 0; axis < 3; ++axis) {
          ASSERT_EQ(bits(fast.pieces[k].corners[c][axis]), bits(plain.pieces[k].corners[c][axis]))
              << round << " " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vof
