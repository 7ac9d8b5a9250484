/*
 * Builds the bins from a LO:HI:N range, a file of edges or the two parameters of the fixed bins,
 * and lists the bounds and centre of each bin. Both edge forms end in bins_from_edges, whose
 * checks give the placing at least two finite, strictly ascending edges. Bad values are refused
 * with a UsageError, a file that cannot be opened or read with a ToolError.
 */
#include "vof_profile/profile_bins.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "common/messages.h"
#include "common/tool_error.h"
#include "common/white_space.h"
#include "vof_profile/profile_usage.h"

namespace vof::profile {

namespace {

[[noreturn]] void refuse(std::string_view what, const std::string& why) {
  throw UsageError(std::string(what) + ": " + why, std::string(usage_text));
}

// strtod over the whole of `text` (white space around it allowed), finite.
bool finite_number(std::string_view text, double& value) {
  // strtod needs a terminating null, which a string_view need not have.
  const std::string copy(text);
  const char* begin = copy.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end != '\0' && is_white_space(*end)) ++end;
  // strtod itself accepts "inf" and "nan" and turns 1e999 into infinity; isfinite refuses all
  // three.
  return *end == '\0' && std::isfinite(value);
}

bool only_white_space(std::string_view text) {
  for (const char c : text) {
    if (!is_white_space(c)) return false;
  }
  return true;
}

}  // namespace

ProfileBins bins_from_edges(std::vector<double> edges, std::string_view what) {
  // Has to come first: for an empty vector the size() - 1 below would wrap round.
  if (edges.size() < 2)
    refuse(what, "at least 2 edges are needed, got " + std::to_string(edges.size()));
  if (edges.size() - 1 > most_bins) {
    refuse(what, "more than " + std::to_string(most_bins) + " bins");
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!std::isfinite(edges[i]))
      refuse(what, "edge " + std::to_string(i) + " is not a finite number");
    if (i > 0 && !(edges[i - 1] < edges[i])) {
      refuse(what, "the edges must be strictly ascending, and edge " + std::to_string(i) +
                       " is not above edge " + std::to_string(i - 1));
    }
  }
  ProfileBins bins;
  bins.kind = ProfileBins::Kind::edges;
  bins.edges = std::move(edges);
  return bins;
}

ProfileBins parse_edge_range(std::string_view text) {
  const std::string what = "--edges " + in_quotes(text);
  const std::size_t first = text.find(':');
  // The second search is skipped without a first colon, since npos + 1 would wrap to 0.
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
    refuse(what, "expected LO:HI:N");
  }
  double lo = 0.0;
  double hi = 0.0;
  if (!finite_number(text.substr(0, first), lo)) refuse(what, "LO is not a finite number");
  if (!finite_number(text.substr(first + 1, second - first - 1), hi)) {
    refuse(what, "HI is not a finite number");
  }
  const std::string_view count_text = text.substr(second + 1);
  std::size_t n = 0;
  const auto [end, error] =
      std::from_chars(count_text.data(), count_text.data() + count_text.size(), n);
  // from_chars reports overflow and takes no leading space or plus sign; the test of end refuses
  // trailing text, as in "10x".
  if (error != std::errc() || end != count_text.data() + count_text.size() || n < 1 ||
      n > most_bins) {
    refuse(what, "N must be a whole number from 1 to " + std::to_string(most_bins));
  }
  if (!(lo < hi)) refuse(what, "LO must be below HI");
  std::vector<double> edges(n + 1);
  const double width = (hi - lo) / static_cast<double>(n);
  // Each edge is formed from LO, so rounding errors do not add up, and BinPlacer's guess relies on
  // this formula. 0:1:4 has width 0.25 and edges 0, 0.25, 0.5, 0.75 and 1.
  for (std::size_t i = 0; i < n; ++i) edges[i] = lo + static_cast<double>(i) * width;
  // HI itself, which LO + N x width can miss by rounding.
  edges[n] = hi;
  // The checks matter here too: a large N over a narrow range can round neighbouring edges to the
  // same value.
  return bins_from_edges(std::move(edges), what);
}

ProfileBins read_edges_file(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw ToolError(describe_errno("cannot open", path, errno));
  std::vector<double> edges;
  std::string line;
  for (std::int64_t number = 1; std::getline(file, line); ++number) {
    // Blank lines are skipped but still counted, so a message gives the line's place in the file.
    if (only_white_space(line)) continue;
    double value = 0.0;
    if (!finite_number(line, value)) {
      refuse("--edges-file " + in_quotes(path),
             "line " + std::to_string(number) + " is not a finite number: " + in_quotes(line));
    }
    edges.push_back(value);
  }
  // The loop ends alike at the end of the file and on a read error; bad() tells them apart.
  if (file.bad()) throw ToolError(describe_errno("cannot read", path, errno));
  return bins_from_edges(std::move(edges), "--edges-file " + in_quotes(path));
}

ProfileBins fixed_profile_bins(double half_width, double distance_scale) {
  ProfileBins bins;
  bins.kind = ProfileBins::Kind::fixed;
  bins.half_width = half_width;
  bins.distance_scale = distance_scale;
  return bins;
}

std::vector<BinPlace> bin_places(const ProfileBins& bins) {
  std::vector<BinPlace> places(bins.count());
  if (bins.kind == ProfileBins::Kind::fixed) {
    const BinTable centres = bin_centres(bins.distance_scale);
    const double reach = bin_reach(bins.half_width);
    // The bounds as the placing forms them (bin_bounds).
    for (int b = 0; b < bin_total; ++b) {
      const double centre = centres[static_cast<std::size_t>(b)];
      // The zero bin has no reach: both bounds and the centre are 0.
      places[static_cast<std::size_t>(b)] = b == zero_bin
                                                ? BinPlace{0.0, 0.0, 0.0}
                                                : BinPlace{centre - reach, centre + reach, centre};
    }
    return places;
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    const double lo = bins.edges[i];
    const double hi = bins.edges[i + 1];
    // Halved before adding, so large edges do not overflow: 1e308 and 1.5e308 give 1.25e308, while
    // their sum would be infinite.
    places[i] = {lo, hi, lo / 2 + hi / 2};
  }
  return places;
}

}  // namespace vof::profile
