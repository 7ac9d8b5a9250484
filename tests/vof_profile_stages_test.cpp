// vof-profile's stages against their plain forms and against truths worked
// out by hand: the edges and their refusals, the placing (fast against the
// rule as written, the fixed bins against bandprofile's rule), the
// statistics of small bins, the streaming fold against the gathered one
// whatever the chunks, and the shortest numbers against snprintf.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/fixed_bins.h"
#include "common/tool_error.h"
#include "tests/support/scratch_dir.h"
#include "vof_profile/arguments.h"
#include "vof_profile/bin_placer.h"
#include "vof_profile/pipeline.h"
#include "vof_profile/plain_pipeline.h"
#include "vof_profile/profile_accumulator.h"
#include "vof_profile/profile_bins.h"
#include "vof_profile/profile_table.h"

namespace vof::profile {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Both tests compare edges with exact equality, so an edge one rounding step off fails, not only a
// badly wrong one.
TEST(ProfileEdges, RangesGiveTheirEdgesAndBadOnesAreRefused) {
  const ProfileBins bins = parse_edge_range("-1:1:4");
  EXPECT_EQ(bins.edges, (std::vector<double>{-1.0, -0.5, 0.0, 0.5, 1.0}));
  // Edge i is LO + i x width, the last one HI itself.
  const ProfileBins third = parse_edge_range("0:1:3");
  // The expected values repeat the multiplication instead of adding widths up, since a running sum
  // would round differently after many bins.
  EXPECT_EQ(third.edges[1], 0.0 + 1.0 * (1.0 / 3.0));
  EXPECT_EQ(third.edges[2], 0.0 + 2.0 * (1.0 / 3.0));
  EXPECT_EQ(third.edges[3], 1.0);
  // Besides malformed text, this covers ranges that parse but cannot give ascending edges. In the
  // 1e-320 case the width would be 5e-326, below the smallest double above zero, so it rounds to 0
  // and the edges would coincide. 1e400 overflows a double.
  for (const char* bad :
       {"", "1:2", "1:2:3:4", "a:1:2", "0:1:0", "0:1:-3", "0:1:2.5", "1:0:2", "1:1:2", "nan:1:2",
        "0:inf:2", "0:1e400:2", "0:1:1000001", "0:1:x", "1e-320:1.5e-320:100000", " 0:1:2x"}) {
    EXPECT_THROW(parse_edge_range(bad), UsageError) << bad;
  }
}

TEST(ProfileEdges, EdgesFilesAreCheckedLineByLine) {
  test_support::ScratchDir scratch("vof-profile-edges");
  // Blank lines are skipped and spaces round a number ignored, so these five lines give four
  // edges.
  const auto path = scratch.write("edges", "-0.1\n\n  0 \n0.25\n1e0\n").string();
  EXPECT_EQ(read_edges_file(path).edges, (std::vector<double>{-0.1, 0.0, 0.25, 1.0}));
  // A lone edge bounds no bin, and equal or descending edges are refused instead of being sorted
  // or merged.
  for (const char* bad :
       {"0\n", "", "0\n1\n1\n", "1\n0\n", "0\nnan\n1\n", "0\n1 2\n", "0\n1,5\n", "0\ninf\n"}) {
    const auto p = scratch.write("bad", bad).string();
    EXPECT_THROW(read_edges_file(p), UsageError) << bad;
  }
  EXPECT_THROW(read_edges_file((scratch / "missing").string()), ToolError);
  // Where the file goes wrong.
  const auto p = scratch.write("bad", "0\n0.5\nzero\n").string();
  // The message matters here as well as the type, so the exception is caught by hand; ADD_FAILURE
  // is reached only if nothing was thrown. Lines count from 1.
  try {
    read_edges_file(p);
    ADD_FAILURE();
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("line 3 is not a finite number: \"zero\""),
              std::string::npos)
        << e.what();
  }
}

// Distances on every edge, one step either side, and the awkward values.
std::vector<double> awkward_distances(const std::vector<double>& edges, std::mt19937_64& random) {
  // A NaN of either sign must fall in no bin, and 5e-324, the smallest positive double, must still
  // count as different from zero.
  std::vector<double> d = {nan, -nan, inf, -inf, 0.0, -0.0, 1e308, -1e308, 5e-324, -5e-324};
  for (double e : edges) {
    d.push_back(e);
    // A bound that is open where it should be closed shows only at the edge itself and its nearest
    // neighbours; random draws would almost never hit them.
    d.push_back(std::nextafter(e, inf));
    d.push_back(std::nextafter(e, -inf));
  }
  // The edges must be non-empty and ascending, because front and back set the range. The extra 1.0
  // on either side makes some draws miss the bins.
  std::uniform_real_distribution<double> spread(edges.front() - 1.0, edges.back() + 1.0);
  for (int i = 0; i < 2000; ++i) d.push_back(spread(random));
  return d;
}

TEST(ProfilePlacing, TheSearchPlacesAsTheRuleAsWritten) {
  std::mt19937_64 random(26);
  // The even ranges go from a single bin to 1000. The last set puts bins 1e-9 wide beside one
  // almost 3 wide, so a position guessed from an average width would be wrong there.
  const std::vector<ProfileBins> cases = {
      parse_edge_range("-1:1:1"), parse_edge_range("-1:1:2"), parse_edge_range("-0.1:0.3:7"),
      parse_edge_range("0:1:1000"), bins_from_edges({-3.0, -1e-9, 0.0, 1e-9, 2.0, 2.5}, "test")};
  for (const ProfileBins& bins : cases) {
    const BinPlacer placer(bins);
    for (double d : awkward_distances(bins.edges, random)) {
      EXPECT_EQ(placer.index(d), place_plain(bins, d)) << d << " in " << bins.count() << " bins";
    }
    // The last bin takes HI; the rest of the bounds by lo <= d < hi.
    EXPECT_EQ(placer.index(bins.edges.back()), bins.count() - 1);
    // Bins are closed below, so the first edge belongs to bin 0. One step lower lies outside,
    // which the placer reports as bins.count(), one past the last valid index.
    EXPECT_EQ(placer.index(bins.edges[0]), 0u);
    EXPECT_EQ(placer.index(std::nextafter(bins.edges[0], -inf)), bins.count());
  }
}

TEST(ProfilePlacing, TheFixedBinsPlaceByTheirOwnRule) {
  std::mt19937_64 random(13);
  // The pairs include a zero half-width, a zero scale and a negative half-width; the placer must
  // still agree with place_distance on these.
  for (const auto& [half_width, scale] : std::vector<std::pair<double, double>>{
           {0.05, 1.0}, {0.005, 0.1}, {0.1, 1.0}, {0.0, 1.0}, {0.05, 0.0}, {-1.0, 1.0}}) {
    const ProfileBins bins = fixed_profile_bins(half_width, scale);
    const BinPlacer placer(bins);
    const BinBounds bounds = bin_bounds(bin_centres(scale), bin_reach(half_width));
    // Lower and upper bounds are merged and sorted because awkward_distances steps round each
    // value it is given and takes its range from the first and last.
    std::vector<double> edges(bounds.lower.begin(), bounds.lower.end());
    edges.insert(edges.end(), bounds.upper.begin(), bounds.upper.end());
    std::sort(edges.begin(), edges.end());
    for (double d : awkward_distances(edges, random)) {
      const std::int8_t rule = place_distance(d, bounds);
      // The two rules mark a miss differently: place_distance returns no_bin, the placer the bin
      // count, 13. Translating one to the other lets a single comparison cover hits and misses.
      const std::size_t expected = rule == no_bin ? 13u : static_cast<std::size_t>(rule);
      EXPECT_EQ(placer.index(d), expected) << d;
      EXPECT_EQ(place_plain(bins, d), expected) << d;
    }
  }
  // The cases worked out by hand for distance_scale 1 and half_width 0.05.
  const BinPlacer placer(fixed_profile_bins(0.05, 1.0));
  // Unlike bins made from edges, these can leave gaps: 0.1 is in bin 7 and 1.0 in bin 12, yet 0.28
  // between them is in none.
  const std::pair<double, std::size_t> hand[] = {{-0.8, 13}, {-0.09, 3}, {-0.06, 3}, {0.0, 5},
                                                 {0.06, 6},  {0.1, 7},   {0.28, 13}, {1.0, 12}};
  for (const auto& [d, bin] : hand) EXPECT_EQ(placer.index(d), bin) << d;
}

// One bin holding `rows` (u v w weight), folded in order.
BinStatistics statistics_of(const std::vector<std::array<double, 4>>& rows) {
  BinSums sums;
  for (const auto& r : rows) fold_member(sums, r[0], r[1], r[2], r[3]);
  return bin_statistics(sums);
}

TEST(ProfileStatistics, SmallBinsGiveTheirValuesWorkedOutByHand) {
  // With no rows the count and weight are true zeros, but a mean or spread has no value, so those
  // are NaN and not 0.
  const BinStatistics empty = statistics_of({});
  EXPECT_EQ(empty.rows, 0);
  EXPECT_EQ(empty.weight, 0.0);
  EXPECT_TRUE(std::isnan(empty.mean_u) && std::isnan(empty.rms_w) && std::isnan(empty.tke) &&
              std::isnan(empty.sem_v) && std::isnan(empty.cov_uv) && std::isnan(empty.n_eff));

  const BinStatistics one = statistics_of({{1e8 + 0.5, -3.25, 7.0, 2.0}});
  EXPECT_EQ(one.mean_u, 1e8 + 0.5);
  EXPECT_EQ(one.mean_v, -3.25);
  EXPECT_EQ(one.rms_u, 0.0);
  // EXPECT_EQ treats -0.0 as equal to 0.0, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(one.rms_v));
  EXPECT_EQ(one.cov_uw, 0.0);
  EXPECT_EQ(one.tke, 0.0);
  // The effective count is the squared sum of weights over the sum of squared weights, here 4 / 4.
  // A single row says nothing about the error of its mean, so sem_u is NaN although rms_u is 0.
  EXPECT_EQ(one.n_eff, 1.0);
  EXPECT_TRUE(std::isnan(one.sem_u));

  // u 1 and 3 with weights 1 and 3: mean 2.5, variance 0.75; v = -u, w = 0.
  const BinStatistics two = statistics_of({{1.0, -1.0, 0.0, 1.0}, {3.0, -3.0, 0.0, 3.0}});
  EXPECT_EQ(two.weight, 4.0);
  EXPECT_EQ(two.mean_u, 2.5);
  EXPECT_EQ(two.mean_v, -2.5);
  EXPECT_DOUBLE_EQ(two.rms_u, std::sqrt(0.75));
  // With v = -u the covariance is minus the variance of u.
  EXPECT_DOUBLE_EQ(two.cov_uv, -0.75);
  EXPECT_EQ(two.cov_uw, 0.0);
  EXPECT_DOUBLE_EQ(two.tke, 0.75);  // (0.75 + 0.75 + 0) / 2
  // (1 + 3) squared over 1 + 9 gives 1.6 effective rows out of two, and the standard error divides
  // the RMS by the root of that.
  EXPECT_DOUBLE_EQ(two.n_eff, 16.0 / 10.0);
  EXPECT_DOUBLE_EQ(two.sem_u, std::sqrt(0.75) / std::sqrt(1.6));

  for (const auto& bad : std::vector<std::vector<std::array<double, 4>>>{
           {{1.0, 2.0, 3.0, 0.0}, {2.0, 2.0, 3.0, 0.0}},  // no weight
           {{1.0, 2.0, 3.0, 1.0}, {nan, 2.0, 3.0, 1.0}},
           {{1.0, 2.0, 3.0, 1.0}, {1.0, 2.0, 3.0, nan}},
           {{1.0, inf, 3.0, 1.0}, {1.0, 2.0, 3.0, 1.0}},
           {{1.0, 2.0, 3.0, 1.0}, {1.0, 2.0, -inf, 1.0}}}) {
    const BinStatistics s = statistics_of(bad);
    EXPECT_EQ(s.rows, 2);
    // One bad value spoils the whole bin, not only its own component: an infinite v also makes
    // mean_u NaN. The rows are still counted.
    EXPECT_TRUE(std::isnan(s.mean_u) && std::isnan(s.rms_v) && std::isnan(s.cov_vw) &&
                std::isnan(s.tke) && std::isnan(s.sem_w));
  }
  EXPECT_EQ(statistics_of({{1.0, 2.0, 3.0, 1.0}, {nan, 2.0, 3.0, 1.0}}).nonfinite_rows, 1);
}

// A long-double two-pass reference of one bin's weighted mean and RMS of u.
struct Reference {
  long double mean = 0;
  long double rms = 0;
};
// The mean is found first and subtracted before squaring. Near 1e8 a square is about 1e16, where
// doubles lie 2 apart, so a difference of squares would lose a variance of 1e-6 entirely. The
// total weight must not be zero.
Reference two_pass(const std::vector<std::array<double, 4>>& rows) {
  long double w = 0, wu = 0;
  for (const auto& r : rows) {
    w += r[3];
    // The cast comes before the product; without it the product could be rounded to double before
    // it reaches the long double sum.
    wu += static_cast<long double>(r[3]) * r[0];
  }
  const long double mean = wu / w;
  long double dev = 0;
  for (const auto& r : rows) dev += r[3] * (r[0] - mean) * (r[0] - mean);
  return {mean, std::sqrt(dev / w)};
}

TEST(ProfileStatistics, ALargeMeanKeepsTheDigitsOfItsSpread) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0.0, 1e-3);
  // Drawing the logarithm spreads the weights evenly over twelve decades, so light rows meet a far
  // heavier running total and the other way round.
  std::uniform_real_distribution<double> log_weight(std::log(1e-6), std::log(1e6));
  std::vector<std::array<double, 4>> rows;
  for (int i = 0; i < 100000; ++i) {
    // v and w are constant and add no variance, which is why tke must equal half the squared RMS
    // of u below.
    rows.push_back({1e8 + noise(random), -3e7, 0.0, std::exp(log_weight(random))});
  }
  const BinStatistics s = statistics_of(rows);
  const Reference ref = two_pass(rows);
  EXPECT_NEAR(s.mean_u, static_cast<double>(ref.mean), 1e-14 * 1e8);
  EXPECT_NEAR(s.rms_u, static_cast<double>(ref.rms), 1e-9 * static_cast<double>(ref.rms));
  EXPECT_NEAR(s.tke, 0.5 * static_cast<double>(ref.rms * ref.rms),
              1e-9 * static_cast<double>(ref.rms * ref.rms));
}

// Random rows full of awkward values, u v w weight distance.
std::vector<double> awkward_rows(std::mt19937_64& random, std::size_t n, const ProfileBins& bins) {
  const double specials[] = {nan, inf, -inf, 0.0, -0.0, 1e300, -1e-300, 5e-324};
  std::vector<double> edges = bins.edges;
  // Bins without edges of their own borrow three, since the range and the on-edge distances below
  // both need some.
  if (edges.empty()) edges = {-0.1, 0.0, 0.1};
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  // Scaling by 1.2 widens the range only because the first edge is negative and the last positive:
  // -0.1 to 0.1 becomes -0.12 to 0.12, leaving some rows outside.
  std::uniform_real_distribution<double> spread(edges.front() * 1.2, edges.back() * 1.2);
  std::vector<double> values;
  for (std::size_t r = 0; r < n; ++r) {
    for (int c = 0; c < 4; ++c) {
      // About one value in 200 is special, few enough that many bins stay finite and their digits
      // are really compared. Ordinary weights are made non-negative by fabs.
      const auto kind = random() % 200;
      values.push_back(kind == 0 ? specials[random() % 8]
                       : c == 3  ? std::fabs(value(random))
                                 : 1e3 + value(random));
    }
    const auto kind = random() % 20;
    // About one distance in twenty is special and another one in twenty lies exactly on an edge.
    values.push_back(kind == 0   ? specials[random() % 8]
                     : kind == 1 ? edges[random() % edges.size()]
                                 : spread(random));
  }
  return values;
}

TEST(ProfileStatistics, TheStreamingFoldGivesTheBytesOfTheGatheredOneInAnyChunks) {
  std::mt19937_64 random(2026);
  for (const ProfileBins& bins : {parse_edge_range("-0.1:0.1:5"), parse_edge_range("-0.1:0.1:200"),
                                  fixed_profile_bins(0.01, 0.1)}) {
    for (std::size_t n : {0u, 1u, 31u, 32u, 33u, 5000u}) {
      const std::vector<double> values = awkward_rows(random, n, bins);
      // Comparing text instead of numbers lets NaN match NaN and tells -0 from 0.
      const std::string plain = format_table_plain(profile_plain(bins, values), TableFormat::tsv);
      EXPECT_EQ(format_table(profile_rows(values, bins, 4), TableFormat::tsv), plain);
      // The reader hands rows over in chunks of any size.
      ProfileAccumulator accumulator(bins);
      for (std::size_t r = 0; r < n;) {
        // Each chunk holds 1 to 97 whole rows of five values, cut to what is left. With n = 0
        // nothing is added, and finish must still give the full table.
        const std::size_t take = std::min<std::size_t>(n - r, 1 + random() % 97);
        accumulator.add_rows(std::span(values).subspan(r * 5, take * 5));
        r += take;
      }
      EXPECT_EQ(format_table(accumulator.finish(), TableFormat::tsv), plain) << n << " rows";
    }
  }
}

TEST(ProfileTable, ShortestNumbersAreSnprintfsShortestThatReadBack) {
  std::mt19937_64 random(5);
  // The list includes values where %g changes to an exponent, between 1e-4 and 1e-5, one that
  // needs sixteen digits (1e15 + 1), and both ends of the double range.
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                0.1,
                                1e8,
                                1e-4,
                                1e-5,
                                123456.0,
                                1234567.0,
                                1e15 + 1,
                                1e22,
                                5e-324,
                                1.7976931348623157e308,
                                0.3,
                                -2.5e-7,
                                inf,
                                -inf};
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach all exponents alike, which a uniform draw would not. The ldexp values add
    // ordinary magnitudes, below 2 to the 59th.
    const auto bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                static_cast<int>(random() % 120) - 60));
  }
  for (double v : values) {
    const std::string text = shortest_text(v);
    EXPECT_EQ(text, shortest_text_plain(v)) << v;
    // Reading back proves no digit is missing; the comparison with the plain form proves none is
    // spare.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  // NaN never equals itself, so it would fail the read-back check and is tested apart. Its sign is
  // dropped.
  EXPECT_EQ(shortest_text(nan), "nan");
  EXPECT_EQ(shortest_text(-nan), "nan");
}

}  // namespace
}  // namespace vof::profile
