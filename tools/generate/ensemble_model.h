#pragma once

// An ensemble as the statistics tool reads it: rows of u v w weight
// distance, in ascending order of distance like the distance tool's
// output, distances spread over [-reach, reach] with a run of exact zeros
// (the interface cells) in the middle.

#include <cstdint>
#include <string>

namespace vof::generate {

inline constexpr double ensemble_reach = 0.2;

struct EnsembleRow {
  double u, v, w, weight, distance;
};

EnsembleRow ensemble_row(std::uint64_t count, std::uint64_t seed, std::uint64_t index);

void append_ensemble_line(std::string& out, const EnsembleRow& row);

}  // namespace vof::generate
