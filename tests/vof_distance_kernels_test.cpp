// vof-distance's fast stages against their plain twins, bit for bit, on
// random tables built to make ties, duplicate points, NaN and infinite
// values, one interface vector and none common; and the results that can
// be said in advance (no interface, a NaN phase, one vector).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "vof_distance/cell_distances.h"
#include "vof_distance/interface_points.h"
#include "vof_distance/near_order.h"
#include "vof_distance/nearest_tree.h"
#include "vof_distance/pipeline.h"

namespace vof::distance {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Rows of nine values in a flat array, with the view the stages take.
struct Table {
  std::vector<double> values;
  std::size_t rows() const { return values.size() / input_columns; }
  DistanceTable view() const { return DistanceTable::packed(values.data(), rows()); }
  void add(double x, double y, double z, double phase, double area = 0.5) {
    const std::size_t r = rows();
    values.insert(values.end(), {x, y, z, double(r), 2.0 * double(r), -1.0, 1e-3, phase, area});
  }
};

// Coordinates from a small grid (ties and duplicates), now and then a
// continuous value, a huge one, NaN or an infinity; phases mostly -1 and 1,
// some interface values and NaN.
class RandomTables {
 public:
  explicit RandomTables(std::uint64_t seed) : random_(seed) {}

  double coordinate() {
    const int kind = uniform(0, 99);
    if (kind < 70) return 0.25 * uniform(-4, 4);
    if (kind < 94) return std::uniform_real_distribution<double>(-1, 1)(random_);
    if (kind < 96) return 1e200 * uniform(-1, 1);
    if (kind < 98) return nan;
    return kind == 98 ? inf : -inf;
  }

  double phase(int interface_percent) {
    const int kind = uniform(0, 99);
    if (kind < interface_percent) return pick({0.0, 0.0, 0.5, -0.25, -0.0});
    if (kind < interface_percent + 3) return nan;
    return kind % 2 ? 1.0 : -1.0;
  }

  Table table(std::size_t rows, int interface_percent) {
    Table t;
    for (std::size_t r = 0; r < rows; ++r) {
      t.add(coordinate(), coordinate(), coordinate(), phase(interface_percent));
    }
    return t;
  }

  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  double pick(std::initializer_list<double> values) {
    return values.begin()[uniform(0, static_cast<int>(values.size()) - 1)];
  }

 private:
  std::mt19937_64 random_;
};

void expect_same_bits(std::span<const double> fast, std::span<const double> plain,
                      const std::string& what) {
  ASSERT_EQ(fast.size(), plain.size()) << what;
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(bits(fast[i]), bits(plain[i]))
        << what << ", row " << i << ": " << fast[i] << " against " << plain[i];
  }
}

TEST(VofDistanceTree, EqualsMeasuringEveryPoint) {
  RandomTables random(11);
  for (int round = 0; round < 60; ++round) {
    const int count = round < 5 ? round : random.uniform(5, 600);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
      points.push_back({random.coordinate(), random.coordinate(), random.coordinate()});
      if (i > 0 && random.uniform(0, 9) == 0) points.push_back(points[i - 1]);  // duplicates
    }
    const NearestTree tree(points, 1 + round % 3);
    std::uint32_t leaf = NearestTree::no_leaf;
    for (int q = 0; q < 300; ++q) {
      Point p{random.coordinate(), random.coordinate(), random.coordinate()};
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
      if (q % 4 == 0) p.y *= 50;  // far from every point
      const double plain = nearest_d2_plain(points, p);
      ASSERT_EQ(bits(tree.nearest_d2(p, leaf)), bits(plain)) << round << " " << q;
      // A cap gives the value below it, else the cap itself.
      const double cap = 0.25 * random.uniform(0, 8);
      const double capped = tree.nearest_d2(p, leaf, cap);
      ASSERT_EQ(bits(capped), bits(plain < cap ? plain : cap)) << round << " " << q;
    }
  }
}

// The first of the nearest points by a look at every finite one: the least
// computed squared distance and the least index among the points at it.
struct FirstNearest {
  double d2 = inf;
  std::uint32_t place = NearestTree::no_leaf;
};

FirstNearest first_nearest_plain(const std::vector<Point>& points, const Point& p) {
  FirstNearest best;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& m = points[i];
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.z)) continue;
    const double d2 = squared_distance(p, m.x, m.y, m.z);
    if (d2 < best.d2) best = {d2, static_cast<std::uint32_t>(i)};
  }
  return best;
}

TEST(VofDistanceTree, PlacedSearchesGiveTheFirstOfTheNearest) {
  // Points of a small grid, repeated: most queries have several points at
  // exactly their least distance, and a bound taken from one point's
  // distance has others exactly at it.
  RandomTables random(13);
  for (int round = 0; round < 40; ++round) {
    // The last round has more points than the first look keeps eights of.
    const int count = round < 3 ? round + 1 : round == 39 ? 6000 : random.uniform(5, 700);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
      points.push_back({random.coordinate(), random.coordinate(), random.coordinate()});
      if (random.uniform(0, 4) == 0) points.push_back(points.back());
    }
    const NearestTree tree(points, 1 + round % 4);
    std::uint32_t leaf = NearestTree::no_leaf;
    PlacedPointColumns scratch, gathered;
    for (int q = 0; q < 200; ++q) {
      const Point p{0.125 * random.uniform(-20, 20), 0.125 * random.uniform(-20, 20),
                    random.coordinate()};
      if (!std::isfinite(p.z)) continue;
      const FirstNearest plain = first_nearest_plain(points, p);
      // The whole search, capped or not.
      for (const double cap : {inf, plain.d2, std::nextafter(plain.d2, inf), 0.5}) {
        double d2 = -1;
        std::uint32_t place = 7;
        const bool found = tree.nearest_place(p, leaf, cap, d2, place, scratch);
        ASSERT_EQ(found, plain.d2 < cap) << round << " " << q << " " << cap;
        if (!found) continue;
        ASSERT_EQ(bits(d2), bits(plain.d2)) << round << " " << q;
        ASSERT_EQ(place, plain.place) << round << " " << q;
      }
      // The block search: the points gathered for a box of queries within a
      // bound that one point's distance gives, then each query's first
      // nearest among them, from the bound itself with no place.
      const Point other{p.x + 0.25 * random.uniform(0, 2), p.y, p.z - 0.125 * random.uniform(0, 2)};
      const Box box{{std::min(p.x, other.x), p.y, std::min(p.z, other.z)},
                    {std::max(p.x, other.x), p.y, std::max(p.z, other.z)}};
      const Point& some = points[static_cast<std::size_t>(random.uniform(0, count - 1))];
      double bound = squared_distance(p, some.x, some.y, some.z);
      if (!std::isfinite(bound)) bound = 1.0;
      ASSERT_TRUE(tree.gather_placed(box, bound, points.size(), gathered));
      // Every point gathered: the first of the nearest of all, from no bound.
      ASSERT_TRUE(tree.gather_placed(box, inf, points.size(), gathered));
      for (const Point& query : {p, other}) {
        const FirstNearest truth = first_nearest_plain(points, query);
        // A distance that overflows ties with the start itself.
        if (!(truth.d2 < inf)) continue;
        double d2 = inf;
        std::uint32_t place = NearestTree::no_leaf;
        tree.first_nearest(gathered, query, d2, place);
        ASSERT_EQ(bits(d2), bits(truth.d2)) << round << " " << q;
        ASSERT_EQ(place, truth.place) << round << " " << q;
      }
      ASSERT_TRUE(tree.gather_placed(box, bound, points.size(), gathered));
      for (const Point& query : {p, other}) {
        const FirstNearest truth = first_nearest_plain(points, query);
        double d2 = bound;
        std::uint32_t place = NearestTree::no_leaf;
        tree.first_nearest(gathered, query, d2, place);
        if (truth.d2 <= bound) {
          ASSERT_EQ(bits(d2), bits(truth.d2)) << round << " " << q;
          ASSERT_EQ(place, truth.place) << round << " " << q;
        } else {
          ASSERT_EQ(bits(d2), bits(bound)) << round << " " << q;
          ASSERT_EQ(place, NearestTree::no_leaf) << round << " " << q;
        }
      }
    }
  }
}

TEST(VofDistanceTree, AlmostEqualDistancesOnASlopedSheet) {
  // Points on a sloped plane with neighbours whose distances from a far
  // query differ in the last bits: the frames' margins must keep every one
  // that can win.
  std::vector<Point> points;
  for (int i = 0; i < 120; ++i) {
    for (int k = 0; k < 120; ++k) {
      const double x = i / 119.0, z = k / 119.0;
      points.push_back({x, 0.3 + 0.4 * x + 0.05 * std::sin(9 * z), z});
    }
  }
  const NearestTree tree(points, 4);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uint32_t leaf = NearestTree::no_leaf;
  for (int q = 0; q < 3000; ++q) {
    const Point p{unit(random), 2 * unit(random) - 0.5, unit(random)};
    ASSERT_EQ(bits(tree.nearest_d2(p, leaf)), bits(nearest_d2_plain(points, p))) << q;
  }
}

TEST(VofDistanceSelection, FastEqualsPlain) {
  RandomTables random(3);
  for (int round = 0; round < 10; ++round) {
    const Table t = random.table(static_cast<std::size_t>(random.uniform(0, 200000)), 20);
    const InterfaceSelection plain = select_interface_plain(t.view(), 1);
    const InterfaceSelection fast = select_interface(t.view(), 1 + round);
    EXPECT_EQ(fast.rows, plain.rows);
    EXPECT_EQ(fast.nan_phase_count, plain.nan_phase_count);
    EXPECT_EQ(bits(fast.area_total), bits(plain.area_total));
  }
}

TEST(VofDistanceCells, FastEqualsPlainAtEveryThreadCount) {
  RandomTables random(7);
  for (int round = 0; round < 24; ++round) {
    // Few interface rows, many, one, none.
    const int percent = std::vector<int>{1, 10, 40, 0}[round % 4];
    Table t = random.table(static_cast<std::size_t>(random.uniform(1, 3000)), percent);
    if (round % 8 == 2) t.add(0.1, 0.2, 0.3, 0.0);  // at least one vector
    const DistanceTable view = t.view();
    const InterfaceSelection vectors = select_interface_plain(view, 1);
    std::vector<double> plain(t.rows());
    cell_signed_distances_plain(view, vectors, 1, plain);
    for (const int threads : {1, 3, 8}) {
      std::vector<double> fast(t.rows());
      cell_signed_distances(view, vectors, threads, fast);
      expect_same_bits(fast, plain, "round " + std::to_string(round));
      // Only the near rows are asked for: the same bits for each of them,
      // and every other row beyond max_distance (NaN for a NaN phase).
      for (const double max_distance : {0.0, 0.3, 1.0, inf}) {
        std::vector<double> near(t.rows());
        near_cell_signed_distances(view, vectors, max_distance, threads, near);
        for (std::size_t r = 0; r < t.rows(); ++r) {
          if (is_near(plain[r], max_distance)) {
            ASSERT_EQ(bits(near[r]), bits(plain[r])) << round << " " << r << " " << max_distance;
          } else {
            ASSERT_FALSE(is_near(near[r], max_distance)) << round << " " << r;
          }
        }
      }
    }
  }
}

// A grid of cells about a wavy sloping sheet, in the row order of a
// simulation's table and shuffled, with fractional phases and a few rows
// of NaN phase: the searches by blocks of rows, their far blocks and their
// falling back to one row at a time, against measuring every vector.
TEST(VofDistanceCells, NearRowsOfASheetFieldEqualPlain) {
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> unit(0, 1);
  Table ordered;
  const int n = 36;
  const double h = 1.0 / n;
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const double x = (i + 0.5) * h, y = (j + 0.5) * h, z = (k + 0.5) * h;
        const double surface = 0.3 + 0.3 * x + 0.05 * std::sin(7 * z);
        double phase = y < surface ? 1.0 : -1.0;
        if (std::abs(y - surface) < 0.6 * h)
          phase = unit(random) < 0.8 ? 0.0 : 2 * unit(random) - 1;
        if (unit(random) < 0.001) phase = nan;
        ordered.add(x, y, z, phase);
      }
    }
  }
  Table shuffled;
  std::vector<std::size_t> order(ordered.rows());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::shuffle(order.begin(), order.end(), random);
  for (const std::size_t r : order) {
    const double* v = &ordered.values[r * input_columns];
    shuffled.add(v[0], v[1], v[2], v[7]);
  }
  for (const Table* t : {&ordered, &shuffled}) {
    const DistanceTable view = t->view();
    const InterfaceSelection vectors = select_interface_plain(view, 1);
    std::vector<double> plain(t->rows());
    cell_signed_distances_plain(view, vectors, 1, plain);
    for (const int threads : {1, 4}) {
      for (const double max_distance : {0.0, 0.04, 0.15, inf}) {
        std::vector<double> near(t->rows());
        near_cell_signed_distances(view, vectors, max_distance, threads, near);
        for (std::size_t r = 0; r < t->rows(); ++r) {
          if (is_near(plain[r], max_distance)) {
            ASSERT_EQ(bits(near[r]), bits(plain[r])) << r << " " << max_distance;
          } else {
            ASSERT_FALSE(is_near(near[r], max_distance)) << r << " " << max_distance;
          }
        }
      }
    }
  }
}

TEST(VofDistanceNearOrder, StableByDistanceAtEveryThreadCount) {
  std::mt19937_64 random(9);
  for (int round = 0; round < 12; ++round) {
    const std::size_t n = std::vector<std::size_t>{0, 1, 7, 1000, 300000}[round % 5];
    std::vector<double> distance(n);
    for (double& d : distance) {
      const int kind = static_cast<int>(random() % 100);
      // Many equal values, both zeros, NaN, infinities, and values at the bound.
      d = kind < 60   ? 0.125 * static_cast<double>(static_cast<int>(random() % 17) - 8)
          : kind < 65 ? -0.0
          : kind < 70 ? nan
          : kind < 73 ? (kind % 2 ? inf : -inf)
                      : std::ldexp(static_cast<double>(random() % 4096), -11) - 1.0;
    }
    for (const double max_distance : {0.5, 1.0, inf, -1.0, nan}) {
      const std::vector<KeyIndex> plain = near_order_plain(distance, max_distance);
      for (const int threads : {1, 2, 8}) {
        const std::vector<KeyIndex> fast = near_order(distance, max_distance, threads);
        ASSERT_EQ(fast.size(), plain.size()) << round;
        for (std::size_t i = 0; i < fast.size(); ++i) {
          ASSERT_EQ(fast[i].index, plain[i].index) << round << " " << i << " " << threads;
          ASSERT_EQ(bits(fast[i].key), bits(plain[i].key));
        }
      }
    }
  }
}

TEST(VofDistancePipeline, FastEqualsPlain) {
  RandomTables random(13);
  for (int round = 0; round < 12; ++round) {
    const Table t = random.table(static_cast<std::size_t>(random.uniform(0, 2500)), 8);
    const DistanceResult plain = compute_distances_plain(t.view(), 0.5);
    for (const int threads : {1, 4}) {
      const DistanceResult fast = compute_distances(t.view(), 0.5, Target::cells, threads);
      expect_same_bits(fast.distance, plain.distance, "round " + std::to_string(round));
      ASSERT_EQ(fast.near.size(), plain.near.size());
      for (std::size_t i = 0; i < fast.near.size(); ++i) {
        EXPECT_EQ(fast.near[i].index, plain.near[i].index);
      }
      EXPECT_EQ(fast.row_count, plain.row_count);
      EXPECT_EQ(fast.vof_count, plain.vof_count);
      EXPECT_EQ(fast.nan_phase_count, plain.nan_phase_count);
      EXPECT_EQ(bits(fast.area_total), bits(plain.area_total));
      EXPECT_EQ(result_lines(fast), result_lines(plain));
    }
  }
}

TEST(VofDistancePipeline, ResultsKnownInAdvance) {
  // One interface vector at (1, 2, 2): every row's distance is the root of
  // its squared distance times its phase; the NaN-phase row gets NaN.
  Table t;
  t.add(1, 2, 2, 0.5, 3.0);
  t.add(1, 2, 5, 1.0);    // 3 above
  t.add(4, 6, 2, -1.0);   // 5 away, negative side
  t.add(1, 2, 2, 1.0);    // on it: 0
  t.add(1, 2, 2, -1.0);   // on it: -0
  t.add(0, 0, 0, nan);    // no distance
  t.add(nan, 0, 0, 1.0);  // no coordinate: nothing is at a finite distance
  const DistanceResult r = compute_distances(t.view(), 4.0, Target::cells, 2);
  ASSERT_EQ(r.distance.size(), 7u);
  EXPECT_EQ(r.distance[0], 0.0);
  EXPECT_EQ(r.distance[1], 3.0);
  EXPECT_EQ(r.distance[2], -5.0);
  EXPECT_EQ(bits(r.distance[3]), bits(0.0));
  EXPECT_EQ(bits(r.distance[4]), bits(-0.0));
  EXPECT_TRUE(std::isnan(r.distance[5]));
  EXPECT_EQ(r.distance[6], inf);
  EXPECT_EQ(r.vof_count, 1);
  EXPECT_EQ(r.nan_phase_count, 1);
  EXPECT_EQ(r.area_total, 3.0);
  // Within 4: rows 0, 3 and 4 at 0 (in table order, -0 equal to 0), then row 1.
  ASSERT_EQ(r.near.size(), 4u);
  EXPECT_EQ(r.near[0].index, 0u);
  EXPECT_EQ(r.near[1].index, 3u);
  EXPECT_EQ(r.near[2].index, 4u);
  EXPECT_EQ(r.near[3].index, 1u);
  EXPECT_FALSE(no_interface_warning(r));

  // No interface vector: +-inf by the phase, nothing near, and the warning.
  Table none;
  none.add(0, 0, 0, 1.0);
  none.add(1, 0, 0, -1.0);
  none.add(2, 0, 0, nan);
  for (const Need need : {Need::every_row, Need::near_rows}) {
    const DistanceResult n = compute_distances(none.view(), 1e300, Target::cells, 3, need);
    EXPECT_EQ(n.distance[0], inf);
    EXPECT_EQ(n.distance[1], -inf);
    EXPECT_TRUE(std::isnan(n.distance[2]));
    EXPECT_TRUE(n.near.empty());
    EXPECT_EQ(n.vof_count, 0);
    ASSERT_TRUE(no_interface_warning(n));
    EXPECT_EQ(no_interface_warning(n)->rfind("no interface vector", 0), 0u);
  }
}

}  // namespace
}  // namespace vof::distance
