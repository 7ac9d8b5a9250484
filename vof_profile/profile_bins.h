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

#include "common/fixed_bin_locator.h"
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

// Places rows by binary search over the edges or by the fixed bins'
// lookup; index() gives a bin or count() for a row outside.
class BinPlacer {
 public:
  explicit BinPlacer(const ProfileBins& bins);

  std::size_t count() const { return count_; }

  // With equal bins (edge i is e_0 + i x width, as --edges makes them)
  // the bin is guessed from (d - e_0) / width and checked against its
  // edges, a step down or up where rounding put the guess beside it; other
  // edges are searched. No branch depends on d in either, which matters
  // where rows come in no order (but a guess that still misses, which
  // rounding alone cannot cause, goes to the search).
  std::size_t index(double d) const {
    if (fixed_) return static_cast<std::size_t>(fixed_locator_.index(d));
    const bool inside = (d >= first_) & (d <= last_);  // not below, above or NaN
    std::size_t base = 0;
    if (uniform_) {
      const double t = (d - first_) / width_;
      const double clamped = t >= 0.0 ? (t <= top_ ? t : top_) : 0.0;  // NaN gives 0
      base = static_cast<std::size_t>(clamped);
      base -= static_cast<std::size_t>((base > 0) & (d < lower_[base]));
      base += static_cast<std::size_t>((base + 1 < count_) &
                                       (d >= lower_[base + 1 < count_ ? base + 1 : base]));
      if (inside && !holds(base, d)) base = search(d);
    } else {
      base = search(d);
    }
    return inside ? base : count_;
  }

  // Whether d lies below the first edge or above the last (edges only).
  bool below(double d) const { return d < first_; }
  bool above(double d) const { return d > last_; }
  bool fixed() const { return fixed_; }

  // For a row index() put outside.
  Outside why_outside(double d) const;

 private:
  // The last edge at or below d among e_0 .. e_(N-1) (d == e_N thus lands
  // in the last bin), for d within the edges.
  std::size_t search(double d) const {
    std::size_t base = 0;
    for (std::size_t n = lower_.size(); n > 1;) {
      const std::size_t half = n / 2;
      base += static_cast<std::size_t>(lower_[base + half] <= d) * half;
      n -= half;
    }
    return base;
  }

  bool holds(std::size_t b, double d) const {
    return lower_[b] <= d && (b + 1 == count_ ? d <= last_ : d < lower_[b + 1]);
  }

  bool fixed_;
  std::size_t count_;
  std::vector<double> lower_;  // e_0 .. e_(N-1)
  double first_ = 0.0;
  double last_ = 0.0;
  bool uniform_ = false;  // e_i == e_0 + i x width_ for every i < N
  double width_ = 1.0;
  double top_ = 0.0;  // N - 1
  BinLocator fixed_locator_;
};

// The plain form of BinPlacer::index: the rule as written, bin after bin
// (place_distance_plain for the fixed bins).
std::size_t place_plain(const ProfileBins& bins, double d);

}  // namespace vof::profile
