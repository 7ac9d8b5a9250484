#pragma once

// Stage 2, placing, the fast form: a row's bin by its distance, without a
// branch on the data.

#include <cstddef>
#include <vector>

#include "common/fixed_bin_locator.h"
#include "vof_profile/bin_placer_plain.h"
#include "vof_profile/profile_bins.h"

namespace vof::profile {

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

}  // namespace vof::profile
