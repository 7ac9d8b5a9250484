#pragma once

// The bins of a profile and the rule that places a row in one of them by
// its signed distance d. Two kinds:
// - edges e_0 < e_1 < ... < e_N: bin i takes e_i <= d < e_(i+1), the last
//   bin also d == e_N; from --edges LO:HI:N (edge i is LO + i x ((HI - LO)
//   / N) in double, edge N is HI) or from a file of edges;
// - the 13 fixed bins of common/fixed_bins.h (--fixed HALF_WIDTH SCALE),
//   placed by that rule: its bounds, its order of tries, and the zero bin
//   that takes exactly d == 0.
// A row that no bin takes is outside: below the first edge, above the
// last, with a NaN distance, or (fixed bins) between or beyond the bins.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixed_bins.h"

namespace vof::profile {

// More bins than this are refused: each bin's sums take a few hundred bytes.
inline constexpr std::size_t most_bins = 1'000'000;

struct ProfileBins {
  enum class Kind { edges, fixed } kind = Kind::edges;
  std::vector<double> edges;  // kind edges: strictly ascending, at least 2
  double half_width = 0.0;    // kind fixed: the two numbers of --fixed
  double distance_scale = 0.0;

  std::size_t count() const {
    return kind == Kind::fixed ? static_cast<std::size_t>(bin_total) : edges.size() - 1;
  }
};

// Throws UsageError (status 2) naming `what` unless `edges` are at least 2
// finite numbers, strictly ascending, and define at most most_bins bins.
ProfileBins bins_from_edges(std::vector<double> edges, std::string_view what);

// "LO:HI:N": N (a whole number from 1 to most_bins) equal bins from LO to
// HI. Throws UsageError for any other text or for edges that are not
// strictly ascending (when the width is too small for the doubles there).
ProfileBins parse_edge_range(std::string_view text);

// One edge per line (blank lines are skipped), each a number that strtod
// reads whole. Throws UsageError naming the file and line of a bad one,
// ToolError when the file cannot be read.
ProfileBins read_edges_file(const std::string& path);

ProfileBins fixed_profile_bins(double half_width, double distance_scale);

// What the table says of each bin: its bounds and its centre. For edges,
// lo = e_i, hi = e_(i+1), centre = lo / 2 + hi / 2; for the fixed bins,
// lo = centre - h and hi = centre + h (the bounds the placing compares
// with), and for the zero bin lo = hi = centre = 0.
struct BinPlace {
  double lo = 0.0;
  double hi = 0.0;
  double centre = 0.0;
};
std::vector<BinPlace> bin_places(const ProfileBins& bins);

// Why a row is outside every bin.
enum class Outside : std::uint8_t { below, above, nan_distance, between };

}  // namespace vof::profile
