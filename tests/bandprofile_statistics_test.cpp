#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bandprofile/background_placer.h"
#include "bandprofile/ensemble_bins.h"
#include "bandprofile/ordered_arithmetic.h"
#include "bandprofile/statistics.h"

namespace vof::bandprofile {
namespace {

struct Row {
  double u, v, w, weight, distance;
};

std::vector<double> flatten(const std::vector<Row>& rows) {
  std::vector<double> values;
  for (const Row& r : rows) values.insert(values.end(), {r.u, r.v, r.w, r.weight, r.distance});
  return values;
}

// printf's view of a value: exact for finite values, and tells "-nan" from
// "nan" and "-0" from "0".
std::string exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The statistics of one bin computed here by two plain loops over the rows
// that the rule places in it, independently of the accumulators.
BinStatistics expected_statistics(const std::vector<Row>& rows, int bin, double half_width,
                                  double scale) {
  const BinTable centres = bin_centres(scale);
  std::vector<Row> members;
  for (const Row& r : rows) {
    if (place_distance_plain(r.distance, centres, bin_reach(half_width)) == bin) {
      members.push_back(r);
    }
  }
  double weight = 0, su = 0, sv = 0, sw = 0;
  for (const Row& r : members) {
    weight += r.weight;
    su += r.u * r.weight;
    sv += r.v * r.weight;
    sw += r.w * r.weight;
  }
  BinStatistics s;
  s.centre = centres[bin];
  s.count = static_cast<std::int64_t>(members.size());
  s.mean_u = su / weight;
  s.mean_v = sv / weight;
  s.mean_w = sw / weight;
  double du = 0, dv = 0, dw = 0;
  for (const Row& r : members) {
    du += (r.u - s.mean_u) * (r.u - s.mean_u) * r.weight;
    dv += (r.v - s.mean_v) * (r.v - s.mean_v) * r.weight;
    dw += (r.w - s.mean_w) * (r.w - s.mean_w) * r.weight;
  }
  s.rms_u = std::pow(du / weight, 0.5);
  s.rms_v = std::pow(dv / weight, 0.5);
  s.rms_w = std::pow(dw / weight, 0.5);
  return s;
}

void expect_same(const BinStatistics& a, const BinStatistics& b, const std::string& where) {
  EXPECT_EQ(exact(a.centre), exact(b.centre)) << where;
  EXPECT_EQ(a.count, b.count) << where;
  EXPECT_EQ(exact(a.mean_u), exact(b.mean_u)) << where;
  EXPECT_EQ(exact(a.mean_v), exact(b.mean_v)) << where;
  EXPECT_EQ(exact(a.mean_w), exact(b.mean_w)) << where;
  EXPECT_EQ(exact(a.rms_u), exact(b.rms_u)) << where;
  EXPECT_EQ(exact(a.rms_v), exact(b.rms_v)) << where;
  EXPECT_EQ(exact(a.rms_w), exact(b.rms_w)) << where;
}

// Rows with components of mixed magnitude and signs (so the order of the
// sums shows in the last bits), weights partly zero, and distances spread
// over all bins and the gaps between them.
std::vector<Row> random_rows(std::mt19937_64& random, std::size_t n, double scale) {
  std::uniform_real_distribution<double> distance(-0.9 * scale, 1.1 * scale);
  std::uniform_real_distribution<double> component(-1.0, 1.0);
  std::uniform_int_distribution<int> magnitude(-8, 8);
  std::uniform_real_distribution<double> weight(0.0, 2.0);
  std::vector<Row> rows(n);
  for (Row& r : rows) {
    r.u = component(random) * std::pow(10.0, magnitude(random));
    r.v = component(random) * 1e3 + 5.0;
    r.w = component(random);
    r.weight = random() % 10 == 0 ? 0.0 : weight(random);
    r.distance = random() % 50 == 0 ? 0.0 : distance(random);
  }
  return rows;
}

TEST(BinStatistics, MatchAnIndependentTwoPassComputationOnRandomEnsembles) {
  std::mt19937_64 random(7);
  const struct {
    double half_width, scale;
    std::size_t rows;
  } cases[] = {{0.05, 1.0, 3000}, {0.01, 0.2, 20000}, {0.3, 2.0, 50000}, {0.0, 1.0, 500}};
  for (const auto& c : cases) {
    const std::vector<Row> rows = random_rows(random, c.rows, c.scale);
    EnsembleBins bins(c.half_width, c.scale);
    bins.add_rows(flatten(rows));
    const std::vector<BinStatistics> statistics =
        all_bin_statistics(bins.centres(), bins.bins(), 4);
    ASSERT_EQ(statistics.size(), static_cast<std::size_t>(bin_total));
    for (int b = 0; b < bin_total; ++b) {
      const std::string where = "bin " + std::to_string(b) + " of " + std::to_string(c.rows) +
                                " rows, half_width " + std::to_string(c.half_width);
      expect_same(statistics[b], expected_statistics(rows, b, c.half_width, c.scale), where);
      expect_same(bin_statistics_plain(bins.centres()[b], bins.bins()[b]), statistics[b], where);
      expect_same(bin_statistics(bins.centres()[b], bins.bins()[b]), statistics[b], where);
    }
  }
}

TEST(BinStatistics, BinsOverManyStoreChunksKeepTheirOrder) {
  std::mt19937_64 random(11);
  // Nearly every row in bin 5 (distance 0), over several chunks of the store.
  std::vector<Row> rows = random_rows(random, 5 * MemberStore::chunk_members + 123, 1.0);
  for (std::size_t i = 0; i < rows.size(); i += 2) rows[i].distance = 0.0;
  EnsembleBins bins(0.05, 1.0);
  bins.add_rows(flatten(rows));
  const MemberStore& zero = bins.bins()[zero_bin];
  ASSERT_GT(zero.chunk_count(), 2u);
  std::size_t k = 0;
  for (const Row& r : rows) {
    if (r.distance != 0.0) continue;
    ASSERT_EQ(zero[k].u, r.u) << k;
    ASSERT_EQ(zero[k].weight, r.weight) << k;
    ++k;
  }
  EXPECT_EQ(zero.size(), k);
  expect_same(bin_statistics(0.0, zero), expected_statistics(rows, zero_bin, 0.05, 1.0), "bin 5");
}

TEST(BinStatistics, AnEmptyBinGivesTheNaNsOfZeroDividedByZero) {
  const MemberStore empty;
  volatile double zero = 0.0;
  const double quotient = zero / zero;
  const double root = std::pow(quotient, 0.5);
  for (const BinStatistics& s : {bin_statistics(-0.5, empty), bin_statistics_plain(-0.5, empty)}) {
    EXPECT_EQ(s.count, 0);
    for (double mean : {s.mean_u, s.mean_v, s.mean_w}) EXPECT_EQ(exact(mean), exact(quotient));
    for (double rms : {s.rms_u, s.rms_v, s.rms_w}) EXPECT_EQ(exact(rms), exact(root));
  }
}

TEST(BinStatistics, ZeroWeightsCountButLeaveTheSumsAlone) {
  EnsembleBins bins(0.05, 1.0);
  bins.add_rows(std::vector<double>{1.0, 2.0, 3.0, 2.0, 0.1, 50.0, -60.0, 70.0, 0.0, 0.1});
  EXPECT_EQ(bins.binned_total(), 2);
  for (const BinStatistics& s : {bin_statistics(bins.centres()[7], bins.bins()[7]),
                                 bin_statistics_plain(bins.centres()[7], bins.bins()[7])}) {
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.mean_u, 1.0);
    EXPECT_EQ(s.mean_v, 2.0);
    EXPECT_EQ(s.mean_w, 3.0);
    EXPECT_EQ(s.rms_u, 0.0);  // the zero-weight member adds nothing to the deviations
    EXPECT_EQ(s.rms_w, 0.0);
  }
}

TEST(BinStatistics, OnlyZeroWeightsDivideZeroByZero) {
  EnsembleBins bins(0.05, 1.0);
  bins.add_rows(std::vector<double>{1.0, -2.0, 3.0, 0.0, 0.0, 4.0, 5.0, -6.0, 0.0, -0.0});
  const BinStatistics s = bin_statistics(0.0, bins.bins()[zero_bin]);
  volatile double zero = 0.0;
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(exact(s.mean_u), exact(zero / zero));
  EXPECT_TRUE(std::isnan(s.rms_w));
}

TEST(EnsembleBins, PlacesRowsByTheirDistanceAndDropsTheRest) {
  // The placing examples with distance_scale 1 and half_width 0.05.
  const double distances[] = {-0.8, -0.09, -0.06, 0.0, 0.06, 0.1, 0.28, 1.0};
  std::vector<double> values;
  for (double d : distances) values.insert(values.end(), {1.0, 1.0, 1.0, 1.0, d});
  EnsembleBins bins(0.05, 1.0);
  bins.add_rows(values);
  const std::int64_t expected_counts[bin_total] = {0, 0, 0, 2, 0, 1, 1, 1, 0, 0, 0, 0, 1};
  for (int b = 0; b < bin_total; ++b)
    EXPECT_EQ(static_cast<std::int64_t>(bins.bins()[b].size()), expected_counts[b]);
  EXPECT_EQ(bins.binned_total(), 6);
}

bool same_bits(const Member& a, const Member& b) {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return bits(a.u) == bits(b.u) && bits(a.v) == bits(b.v) && bits(a.w) == bits(b.w) &&
         bits(a.weight) == bits(b.weight);
}

void expect_same_members(const EnsembleBins& a, const EnsembleBins& b, const std::string& where) {
  ASSERT_EQ(a.binned_total(), b.binned_total()) << where;
  for (int bin = 0; bin < bin_total; ++bin) {
    const MemberStore& x = a.bins()[bin];
    const MemberStore& y = b.bins()[bin];
    ASSERT_EQ(x.size(), y.size()) << where << ", bin " << bin;
    for (std::size_t k = 0; k < x.size(); ++k) {
      ASSERT_TRUE(same_bits(x[k], y[k])) << where << ", bin " << bin << ", member " << k;
    }
  }
}

TEST(EnsembleBins, RowsMayArriveInPiecesOfAnySize) {
  std::mt19937_64 random(3);
  const std::vector<double> values = flatten(random_rows(random, 1000, 1.0));
  EnsembleBins whole(0.05, 1.0), pieces(0.05, 1.0);
  whole.add_rows(values);
  std::size_t at = 0;
  while (at < values.size()) {
    const std::size_t rows = std::min<std::size_t>(random() % 7, (values.size() - at) / 5);
    pieces.add_rows(std::span<const double>(values).subspan(at, rows * 5));
    at += rows * 5;
  }
  expect_same_members(whole, pieces, "pieces");
}

// The parallel placement against the row-by-row one: same members in the
// same order in every bin, for any thread count and any batching, with
// sorted distances (whole batches in one bin) and shuffled ones.
TEST(EnsembleBins, ParallelPlacementKeepsEnsembleOrder) {
  std::mt19937_64 random(21);
  for (bool sorted : {false, true}) {
    std::vector<Row> rows = random_rows(random, 150000, 1.0);
    if (sorted) {
      std::sort(rows.begin(), rows.end(),
                [](const Row& a, const Row& b) { return a.distance < b.distance; });
    }
    const std::vector<double> values = flatten(rows);
    EnsembleBins reference(0.05, 1.0);
    reference.add_rows(values);
    for (int threads : {2, 3, 8, 16}) {
      for (std::size_t batch_rows : {std::size_t{1000}, std::size_t{70001}, rows.size()}) {
        EnsembleBins parallel(0.05, 1.0);
        for (std::size_t at = 0; at < rows.size(); at += batch_rows) {
          const std::size_t n = std::min(batch_rows, rows.size() - at);
          parallel.add_rows(std::span<const double>(values).subspan(at * 5, n * 5), threads);
        }
        expect_same_members(reference, parallel,
                            std::string(sorted ? "sorted" : "shuffled") + ", " +
                                std::to_string(threads) + " threads, batches of " +
                                std::to_string(batch_rows));
      }
    }
  }
}

// The placing thread against direct placement: whatever the batch size and
// however the rows arrive, the bins hold the same members in the same order.
TEST(BackgroundPlacer, PlacesLikeDirectPlacement) {
  std::mt19937_64 random(33);
  const std::vector<double> values = flatten(random_rows(random, 120000, 1.0));
  EnsembleBins reference(0.05, 1.0);
  reference.add_rows(values);
  for (std::size_t batch_values : {std::size_t{5}, std::size_t{4096}, std::size_t{1} << 21}) {
    for (int threads : {2, 7}) {
      EnsembleBins placed(0.05, 1.0);
      BackgroundPlacer placer(placed, threads, batch_values);
      std::size_t at = 0;
      while (at < values.size()) {
        const std::size_t rows = std::min<std::size_t>(random() % 3000, (values.size() - at) / 5);
        placer.add_rows(std::span<const double>(values).subspan(at, rows * 5));
        at += rows * 5;
      }
      placer.finish();
      expect_same_members(reference, placed,
                          "batches of " + std::to_string(batch_values) + " values, " +
                              std::to_string(threads) + " threads");
    }
  }
}

// Dropped without finish(), as when the reading fails part-way: the placing
// thread stops, and nothing out of order was placed.
TEST(BackgroundPlacer, StopsCleanlyWithoutFinishing) {
  std::mt19937_64 random(34);
  const std::vector<double> values = flatten(random_rows(random, 5000, 1.0));
  EnsembleBins placed(0.05, 1.0);
  {
    BackgroundPlacer placer(placed, 4, 500);
    placer.add_rows(values);
  }
  // Whatever was placed before the stop is a beginning of every bin.
  EnsembleBins reference(0.05, 1.0);
  reference.add_rows(values);
  for (int b = 0; b < bin_total; ++b) {
    const MemberStore& got = placed.bins()[b];
    ASSERT_LE(got.size(), reference.bins()[b].size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_TRUE(same_bits(got[k], reference.bins()[b][k])) << "bin " << b << ", member " << k;
    }
  }
}

TEST(FormatStatistics, MatchesPrintfOnOrdinaryAndSpecialValues) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  volatile double zero = 0.0;
  const double specials[] = {0.0,  -0.0,   zero / zero, -(zero / zero), inf,   -inf,
                             1e-5, 123456, 1234567,     -0.000123456,   1e300, 5e-324};
  std::mt19937_64 random(5);
  std::vector<BinStatistics> lines;
  for (double a : specials) {
    lines.push_back({a, 0, a, -a, a * 3, a, a, a});
  }
  for (int i = 0; i < 2000; ++i) {
    auto any = [&] { return std::bit_cast<double>(random()); };
    lines.push_back({any(), static_cast<std::int64_t>(random() % 100000), any(), any(), any(),
                     any(), any(), any()});
  }
  lines.push_back({-0.0005, 1, 0.0015, 0, 0, 0, 0, 0});
  for (const BinStatistics& s : lines) {
    char text[1024];
    std::snprintf(text, sizeof text, "%0.3f %d %g %g %g %g %g %g\n", s.centre,
                  static_cast<int>(s.count), s.mean_u, s.mean_v, s.mean_w, s.rms_u, s.rms_v,
                  s.rms_w);
    ASSERT_EQ(format_statistics_line(s), std::string(text));
  }
  EXPECT_EQ(format_statistics(std::span(lines).first(3)), format_statistics_line(lines[0]) +
                                                              format_statistics_line(lines[1]) +
                                                              format_statistics_line(lines[2]));
}

TEST(OrderedArithmetic, TheLeftNaNWinsWhenBothAreNaN) {
  // From bit patterns through volatile, so the compiler knows nothing of their signs.
  volatile std::uint64_t negative_bits = 0xfff8000000000000u, positive_bits = 0x7ff8000000000000u;
  const double negative_nan = std::bit_cast<double>(negative_bits);
  const double positive_nan = std::bit_cast<double>(positive_bits);
  ASSERT_TRUE(std::signbit(negative_nan));
  ASSERT_FALSE(std::signbit(positive_nan));
  EXPECT_TRUE(std::signbit(add_left(negative_nan, positive_nan)));
  EXPECT_FALSE(std::signbit(add_left(positive_nan, negative_nan)));
  EXPECT_TRUE(std::signbit(multiply_left(negative_nan, positive_nan)));
  EXPECT_FALSE(std::signbit(multiply_left(positive_nan, negative_nan)));
  // One NaN operand gives that NaN, whichever side it is on.
  EXPECT_FALSE(std::signbit(add_left(1.0, positive_nan)));
  EXPECT_TRUE(std::signbit(multiply_left(negative_nan, 2.0)));
  // No NaN operand: the ordinary result, the default NaN of inf - inf included.
  EXPECT_EQ(add_left(0.1, 0.2), 0.1 + 0.2);
  EXPECT_EQ(multiply_left(0.1, 3.0), 0.1 * 3.0);
  const double inf = std::numeric_limits<double>::infinity();
  volatile double zero = 0.0;
  EXPECT_EQ(exact(add_left(inf, -inf)), exact(zero / zero));
  EXPECT_EQ(exact(multiply_left(zero, inf)), exact(zero / zero));
}

}  // namespace
}  // namespace vof::bandprofile
