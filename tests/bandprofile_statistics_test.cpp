#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bandprofile/chunk_pool.h"
#include "bandprofile/ensemble_bins.h"
#include "bandprofile/ordered_arithmetic.h"
#include "bandprofile/statistics.h"
#include "bandprofile/statistics_output.h"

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

// Distances that probe the placing: on the bounds as the rule forms them
// and one step beside them, NaN, infinities and zeros of both signs.
std::vector<Row> awkward_rows(std::mt19937_64& random, std::size_t n, double half_width,
                              double scale) {
  std::vector<Row> rows = random_rows(random, n, scale);
  const BinBounds bounds = bin_bounds(bin_centres(scale), bin_reach(half_width));
  constexpr double inf = std::numeric_limits<double>::infinity();
  volatile double zero = 0.0;
  const double specials[] = {zero / zero, -(zero / zero), inf, -inf, 0.0, -0.0, 5e-324};
  for (Row& r : rows) {
    const int kind = static_cast<int>(random() % 8);
    const int b = static_cast<int>(random() % bin_total);
    if (kind == 0) r.distance = specials[random() % std::size(specials)];
    if (kind == 1) r.distance = random() % 2 ? bounds.lower[b] : bounds.upper[b];
    if (kind == 2)
      r.distance = std::nextafter(random() % 2 ? bounds.lower[b] : bounds.upper[b],
                                  random() % 2 ? inf : -inf);
    if (random() % 50 == 0) r.u = specials[random() % std::size(specials)];
  }
  return rows;
}

// The placing loop against the row-by-row twin: the same members, bit for
// bit and in the same order, in every bin, however the rows arrive, with
// shuffled distances and with sorted ones (long runs into one bin, across
// the store's chunks).
TEST(EnsembleBins, PlacingMatchesTheRowByRowTwin) {
  std::mt19937_64 random(21);
  const struct {
    double half_width, scale;
    bool sorted;
  } cases[] = {{0.05, 1.0, false}, {0.01, 0.2, false},  {0.05, 1.0, true},  {0.3, 2.0, false},
               {0.0, 1.0, false},  {-0.05, 1.0, false}, {0.05, 0.0, false}, {1e300, 1.0, false}};
  for (const auto& c : cases) {
    std::vector<Row> rows =
        awkward_rows(random, 3 * MemberStore::chunk_members, c.half_width, c.scale);
    if (c.sorted) {
      std::stable_sort(rows.begin(), rows.end(),
                       [](const Row& a, const Row& b) { return a.distance < b.distance; });
    }
    const std::vector<double> values = flatten(rows);
    EnsembleBins reference(c.half_width, c.scale), placed(c.half_width, c.scale);
    reference.add_rows_plain(values);
    placed.fault_chunks_ahead(c.scale != 0.2);  // memory made ahead or on demand
    std::size_t at = 0;
    while (at < values.size()) {
      const std::size_t n = std::min<std::size_t>(random() % 9000, (values.size() - at) / 5);
      placed.add_rows(std::span<const double>(values).subspan(at, n * 5));
      at += n * 5;
    }
    expect_same_members(reference, placed,
                        "half_width " + exact(c.half_width) + ", scale " + exact(c.scale) +
                            (c.sorted ? ", sorted" : ""));
  }
}

// Members added one by one and through free_slots() and filled() in runs of any
// length, across the small first chunk and several large ones: the index,
// the chunks and the size all see the same sequence.
TEST(MemberStore, KeepsOrderAcrossChunksWhateverTheWayOfAdding) {
  std::mt19937_64 random(8);
  MemberStore store;
  std::vector<Member> expected;
  while (expected.size() < MemberStore::first_chunk_members + 2 * MemberStore::chunk_members + 77) {
    if (random() % 2 == 0) {
      const Member m{static_cast<double>(expected.size()), 1.0, 2.0, 3.0};
      store.add(m);
      expected.push_back(m);
      continue;
    }
    const std::span<Member> room = store.free_slots();
    ASSERT_FALSE(room.empty());
    const std::size_t n = std::min<std::size_t>(room.size(), random() % 5000);
    for (std::size_t k = 0; k < n; ++k) {
      room[k] = Member{static_cast<double>(expected.size()), -1.0, -2.0, -3.0};
      expected.push_back(room[k]);
    }
    store.filled(n);
    ASSERT_EQ(store.size(), expected.size());
  }
  ASSERT_EQ(store.chunk_count(), 4u);
  EXPECT_EQ(store.chunk(0).size(), MemberStore::first_chunk_members);
  std::size_t k = 0;
  for (std::size_t c = 0; c < store.chunk_count(); ++c) {
    for (const Member& m : store.chunk(c)) {
      ASSERT_TRUE(same_bits(m, expected[k])) << "chunk " << c << ", member " << k;
      ASSERT_TRUE(same_bits(store[k], expected[k])) << "member " << k;
      ++k;
    }
  }
  EXPECT_EQ(k, expected.size());
}

// Chunks taken faster than the pool makes them, and slower: each is whole,
// on a huge-page boundary, writable, and none is handed out twice.
TEST(ChunkPool, HandsOutDistinctAlignedChunks) {
  constexpr std::size_t bytes = MemberStore::chunk_members * sizeof(Member);
  for (std::size_t most_ready : {std::size_t{1}, std::size_t{4}}) {
    ChunkPool pool(bytes, most_ready);
    std::vector<UninitialisedBytes> chunks;
    for (int k = 0; k < 12; ++k) {
      if (k == 6) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      chunks.push_back(pool.take());
      auto* data = static_cast<unsigned char*>(chunks.back().get());
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % huge_page_bytes, 0u);
      std::memset(data, k, bytes);
    }
    for (int k = 0; k < 12; ++k) {
      const auto* data = static_cast<const unsigned char*>(chunks[k].get());
      EXPECT_EQ(data[0], k);
      EXPECT_EQ(data[bytes - 1], k);
    }
  }
}

// Dropped right after it starts, while it faults a chunk in, and with
// chunks still ready: it stops, and the chunks it handed out stay the
// caller's, whole and writable after it has gone (a pool that freed them,
// or kept writing to them, would show here or under the sanitizers).
TEST(ChunkPool, StopsAtAnyTimeAndLeavesTakenChunksToTheCaller) {
  constexpr std::size_t bytes = huge_page_bytes;
  for (int k = 0; k < 20; ++k) {
    std::vector<UninitialisedBytes> taken;
    {
      ChunkPool pool(bytes, 3);
      if (k % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      for (int t = 0; t < k % 3; ++t) taken.push_back(pool.take());
    }
    for (std::size_t t = 0; t < taken.size(); ++t) {
      auto* data = static_cast<unsigned char*>(taken[t].get());
      std::memset(data, static_cast<int>(t + 1), bytes);
    }
    for (std::size_t t = 0; t < taken.size(); ++t) {
      const auto* data = static_cast<const unsigned char*>(taken[t].get());
      EXPECT_EQ(data[0], t + 1) << k;
      EXPECT_EQ(data[bytes - 1], t + 1) << k;
    }
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(k % 3));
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
