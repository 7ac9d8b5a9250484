#pragma once

// The plane that cuts a given volume fraction off the unit cube: for a
// normal a with a_i >= 0 and a_0 + a_1 + a_2 = 1, the region a . q <= alpha
// of [0, 1]^3 has the volume cut_volume(a, alpha), and cut_constant inverts
// it. The volume is the closed form, piece by piece in alpha; the inversion
// halves the interval until it cannot shrink, so it is exact to the last bit
// the volume resolves.

#include <array>

namespace vof {

using CutNormal = std::array<double, 3>;

// The normal's components raised to at least this and scaled back to a
// sum of 1: the closed form divides by their product, and a component
// this small tilts the plane by no more than a millionth of a radian.
inline constexpr double smallest_cut_component = 1e-6;

// |n| scaled to a sum of 1 with every component at least smallest_cut_component.
CutNormal cut_normal(const std::array<double, 3>& n);

double cut_volume(const CutNormal& a, double alpha);

// The alpha in [0, 1] whose cut has volume `fraction` (clamped to [0, 1]).
double cut_constant(const CutNormal& a, double fraction);

}  // namespace vof
