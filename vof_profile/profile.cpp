/*
 * Turns the bins' sums into a profile and words what the user is told about it. The fast and the
 * plain accumulation both end in finish_profile, so their statistics are formed by the same code.
 * profile_notes works from the finished profile alone, with the bins needed just for the outer
 * edges it quotes.
 */
#include "vof_profile/profile.h"

#include <cstdio>

namespace vof::profile {

void OutsideCounts::count(Outside why) {
  switch (why) {
    case Outside::below:
      ++below;
      break;
    case Outside::above:
      ++above;
      break;
    case Outside::nan_distance:
      ++nan_distance;
      break;
    case Outside::between:
      ++between;
      break;
  }
}

// Expects one entry in sums per bin, in bin order and without a slot for rows outside, so that
// places and bins match index by index.
Profile finish_profile(const ProfileBins& bins, std::span<const BinSums> sums, std::int64_t rows,
                       const OutsideCounts& outside) {
  Profile profile;
  profile.places = bin_places(bins);
  profile.bins.reserve(sums.size());
  for (const BinSums& s : sums) profile.bins.push_back(bin_statistics(s));
  profile.rows = rows;
  profile.outside = outside;
  return profile;
}

namespace {

std::string rows_text(std::int64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// "%g", as the notes have always written their numbers.
std::string number_text(double v) {
  // %g gives at most six significant digits, so even -1.23457e-308 fits with room to spare.
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%g", v);
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::vector<std::string> profile_notes(const ProfileBins& bins, const Profile& profile) {
  std::vector<std::string> notes;
  const OutsideCounts& o = profile.outside;
  if (o.total() > 0) {
    std::vector<std::string> parts;
    // The edges are read only for rows below or above, which are never counted for fixed bins.
    if (o.below > 0)
      parts.push_back(std::to_string(o.below) + " below " + number_text(bins.edges.front()));
    if (o.above > 0)
      parts.push_back(std::to_string(o.above) + " above " + number_text(bins.edges.back()));
    if (o.between > 0) parts.push_back(std::to_string(o.between) + " between or beyond the bins");
    if (o.nan_distance > 0)
      parts.push_back(std::to_string(o.nan_distance) + " with a NaN distance");
    std::string note = rows_text(o.total()) + " of " + std::to_string(profile.rows) +
                       " outside every bin, not counted in any: ";
    for (std::size_t i = 0; i < parts.size(); ++i) note += (i > 0 ? ", " : "") + parts[i];
    notes.push_back(note);
  }
  std::int64_t nonfinite = 0;
  std::int64_t bins_hit = 0;
  std::size_t first_bin = 0;
  // Goes from the last bin down, so first_bin ends as the lowest bin hit: with bins 7 and 2 it is
  // 7, then 2.
  for (std::size_t b = profile.bins.size(); b-- > 0;) {
    if (profile.bins[b].nonfinite_rows == 0) continue;
    nonfinite += profile.bins[b].nonfinite_rows;
    ++bins_hit;
    first_bin = b;
  }
  if (nonfinite > 0) {
    notes.push_back(rows_text(nonfinite) +
                    " in bins hold a NaN or infinite u, v, w or weight: " + "the statistics of " +
                    (bins_hit == 1 ? "their bin" : "their " + std::to_string(bins_hit) + " bins") +
                    " (the first: bin " + std::to_string(first_bin) + ") are NaN");
  }
  return notes;
}

}  // namespace vof::profile
