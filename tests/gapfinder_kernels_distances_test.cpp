// The indexed, threaded distance stage against the member-by-member search,
// bit for bit, and the window of bands that a row is measured against.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/tool_error.h"
#include "gapfinder/distances.h"
#include "gapfinder/start_band.h"
#include "gapfinder/start_band_search.h"
#include "tests/gapfinder_rows.h"
#include "tests/support/float_bits.h"

namespace vof::gapfinder {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

using test_support::nan_value;

PlainRow row_at(double x, double y, double z, double phase) {
  PlainRow row{};
  row.x = x;
  row.y = y;
  row.z = z;
  row.phase = phase;
  return row;
}

// The band rule over a table in z order: interface vectors (phase neither
// -1 nor 1, x at least the cut-off) join the current band while
// 1e-4 * |z| >= |z - reference|, and otherwise open a new one; band 0 opens
// with row 0's z.
BandIndex build_bands(const std::vector<PlainRow>& rows, double x_cutoff) {
  BandIndex index;
  index.band_begin.push_back(0);
  index.band0_z = rows.empty() ? 0.0 : rows[0].z;
  double reference = index.band0_z;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const PlainRow& row = rows[j];
    if (row.phase == -1 || row.phase == 1 || !(row.x >= x_cutoff)) continue;
    if (!(1e-4 * std::fabs(row.z) >= std::fabs(row.z - reference))) {
      index.band_begin.push_back(static_cast<std::uint32_t>(index.members.size()));
      reference = row.z;
    }
    index.members.push_back(static_cast<std::uint32_t>(j));
  }
  index.band_begin.push_back(static_cast<std::uint32_t>(index.members.size()));
  return index;
}

// The stage's entry point on the rows without their distances, each pair's
// distance then put in its row (the pairs must name their rows in order).
void fast_distances(std::vector<PlainRow>& rows, const BandIndex& index, double z_spacing,
                    int threads, TreeLayout layout = TreeLayout::automatic) {
  std::vector<KeyIndex> pairs(rows.size());
  const VectorTable table = fast_table(rows);
  compute_distances(table.rows, table.side, index, z_spacing, threads, pairs, layout);
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const KeyIndex pair = pairs[j];  // packed: read by value
    ASSERT_EQ(pair.index, j);
    rows[j].distance = pair.key;
  }
}

void expect_same_bits(const std::vector<PlainRow>& fast, const std::vector<PlainRow>& plain,
                      const char* what) {
  ASSERT_EQ(fast.size(), plain.size());
  for (std::size_t j = 0; j < fast.size(); ++j) {
    ASSERT_EQ(std::memcmp(&fast[j], &plain[j], sizeof(PlainRow)), 0)
        << what << ": row " << j << " fast " << fast[j].distance << " plain " << plain[j].distance;
  }
}

void expect_fast_matches_plain(const std::vector<PlainRow>& table, const BandIndex& index,
                               double z_spacing, const char* what) {
  std::vector<PlainRow> plain = table;
  compute_distances_plain(plain, index, z_spacing, 1);
  for (const int threads : {1, 2, 8}) {
    std::vector<PlainRow> fast = table;
    fast_distances(fast, index, z_spacing, threads);
    expect_same_bits(fast, plain, what);
  }
  // Both tree layouts, whichever the automatic choice takes.
  for (const TreeLayout layout : {TreeLayout::per_window, TreeLayout::per_block}) {
    std::vector<PlainRow> fast = table;
    fast_distances(fast, index, z_spacing, 2, layout);
    expect_same_bits(fast, plain, what);
  }
  // The distances as the second sort's pairs, the table left as it was.
  for (const int threads : {1, 3}) {
    std::vector<KeyIndex> pairs(table.size() + 2, KeyIndex{-7.0, 99});
    const VectorTable fast = fast_table(table);
    compute_distances(fast.rows, fast.side, index, z_spacing, threads, pairs);
    for (std::size_t j = 0; j < table.size(); ++j) {
      const KeyIndex pair = pairs[j];  // packed: its key is read by value
      const double key = pair.key;
      ASSERT_EQ(pair.index, j) << what;
      ASSERT_EQ(std::memcmp(&key, &plain[j].distance, sizeof(double)), 0)
          << what << ": row " << j << " pair " << key << " plain " << plain[j].distance;
    }
    const double past = pairs[table.size()].key;
    EXPECT_EQ(past, -7.0) << what;  // nothing past the rows
  }
}

// --- The window of bands a row is measured against -----------------------

// Ten bands whose members lie at z 0..9, all at x 1000 except the member of
// band `near_band`, which lies right below the probe row in x and y. The
// probe can reach that member only when its band is in the probe's window.
std::vector<PlainRow> ten_band_field(double probe_z, int near_band) {
  std::vector<PlainRow> rows;
  for (int b = 0; b < 10; ++b) rows.push_back(row_at(b == near_band ? 0.0 : 1000.0, 0, b, 0));
  rows.push_back(row_at(0, 0, probe_z, 1));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PlainRow& a, const PlainRow& b) { return a.z < b.z; });
  return rows;
}

double probe_distance(const std::vector<PlainRow>& rows) {
  for (const PlainRow& row : rows) {
    if (row.phase == 1) return row.distance;
  }
  return nan_value();
}

TEST(KernelDistanceWindow, TenBandsAtUnitSpacing) {
  struct Case {
    double z;
    int first_reachable;  // lowest member z the row can be measured against
    int last_reachable;
  };
  // A row below all bands is the table's lowest z: band 0 opens there and
  // stays empty, the row stops at it, and the window holds band 0 and the
  // bands of z 0 to 3.
  const Case cases[] = {{5, 3, 9}, {0, 0, 4}, {9, 7, 9}, {12, 7, 9}, {-3, 0, 3}};
  for (const Case& c : cases) {
    for (int near_band = 0; near_band < 10; ++near_band) {
      std::vector<PlainRow> rows = ten_band_field(c.z, near_band);
      const BandIndex index = build_bands(rows, -inf);
      std::vector<PlainRow> fast = rows;
      compute_distances_plain(rows, index, 1.0, 1);
      fast_distances(fast, index, 1.0, 2);
      expect_same_bits(fast, rows, "window");
      const bool reachable = near_band >= c.first_reachable && near_band <= c.last_reachable;
      const double dz = c.z - near_band;
      if (reachable) {
        EXPECT_EQ(probe_distance(rows), std::pow(dz * dz, 0.5)) << c.z << " " << near_band;
      } else {
        EXPECT_GT(probe_distance(rows), 999.0) << c.z << " " << near_band;
      }
    }
  }
}

TEST(KernelDistanceWindow, StartBandAndWindowOfTheExamples) {
  std::vector<double> test_z;
  for (int b = 0; b < 10; ++b) test_z.push_back(b);
  struct Case {
    double z;
    double spacing;
    Window window;
  };
  const Case cases[] = {{5, 1, {3, 9}},  {0, 1, {0, 4}},   {9, 1, {7, 9}},
                        {12, 1, {7, 9}}, {-3, 1, {7, 9}},  {5, -1, {7, 9}},
                        {5, 0, {3, 9}},  {5.5, 0, {7, 9}}, {5, nan_value(), {0, 4}}};
  for (const Case& c : cases) {
    const auto search = [](double z, std::span<const double> bands, double spacing) {
      return StartBandSearch(bands, spacing).find(z);
    };
    for (const auto find : {start_band_scan_plain, +search}) {
      const Window w = window_of(find(c.z, test_z, c.spacing), 10);
      EXPECT_EQ(w.first_band, c.window.first_band) << c.z << " " << c.spacing;
      EXPECT_EQ(w.last_band, c.window.last_band) << c.z << " " << c.spacing;
    }
  }
  EXPECT_EQ(window_of(0, 1).first_band, 0);
  EXPECT_EQ(window_of(0, 1).last_band, 0);
  EXPECT_EQ(window_of(1, 3).last_band, 2);
}

// --- Defined results without a reachable member -------------------------

TEST(KernelDistances, NoInterfaceVectorKeepsTheStartValue) {
  std::vector<PlainRow> rows = {row_at(0, 0, 0, 1), row_at(1, 1, 1, -1), row_at(2, 2, 2, 0),
                                row_at(3, 3, 3, nan_value()), row_at(4, 4, 4, 0.5)};
  const BandIndex index = build_bands(rows, -inf);
  // Band 0 (opened at z 0) stays empty; the rows of phase 0, NaN and 0.5
  // are interface vectors, one band each.
  ASSERT_EQ(index.band_count(), 4);
  ASSERT_EQ(index.band_size(0), 0);
  const BandIndex none = build_bands(rows, nan_value());
  ASSERT_EQ(none.band_count(), 1);
  ASSERT_EQ(none.band_size(0), 0);
  const double start = std::pow(nearest_d2_start, 0.5);
  EXPECT_EQ(start, 11111.111060555555);
  std::vector<PlainRow> fast = rows;
  fast_distances(fast, none, 1.0, 4);
  compute_distances_plain(rows, none, 1.0, 1);
  expect_same_bits(fast, rows, "no members");
  EXPECT_EQ(rows[0].distance, start);
  EXPECT_EQ(rows[1].distance, -start);
  EXPECT_EQ(rows[2].distance, 0.0);
  EXPECT_TRUE(std::isnan(rows[3].distance));
  EXPECT_EQ(rows[4].distance, start * 0.5);
}

TEST(KernelDistances, NonFiniteRowsAndMembersNeverWin) {
  std::vector<PlainRow> rows = {row_at(0, 0, 0, 0),           row_at(inf, 0, 0, 0),
                                row_at(0, nan_value(), 0, 0), row_at(-inf, -inf, 0, 0),
                                row_at(1e200, 0, 0, 0),       row_at(0, 0, 0, 1),
                                row_at(inf, 0, 0, 1),         row_at(0, nan_value(), 0, -1),
                                row_at(-1e150, 0, 0, 1),      row_at(3, 4, 0, 1)};
  const BandIndex index = build_bands(rows, -inf);
  std::vector<PlainRow> plain = rows;
  compute_distances_plain(plain, index, 1.0, 1);
  EXPECT_EQ(plain[5].distance, 0.0);
  EXPECT_EQ(plain[6].distance, std::pow(nearest_d2_start, 0.5));
  EXPECT_EQ(plain[7].distance, -std::pow(nearest_d2_start, 0.5));
  EXPECT_EQ(plain[9].distance, 5.0);
  // The member at the origin is 1e300 away, farther than the start value,
  // and the one at 1e200 an overflowing inf: neither replaces it.
  EXPECT_EQ(plain[8].distance, std::pow(nearest_d2_start, 0.5));
  expect_fast_matches_plain(rows, index, 1.0, "non-finite");
}

TEST(KernelDistances, MembersOwnBandGivesZero) {
  std::vector<PlainRow> rows;
  for (int i = 0; i < 50; ++i)
    rows.push_back(row_at(i * 0.1, i * 0.2, i * 0.01, i % 2 ? 0 : -0.25));
  const BandIndex index = build_bands(rows, -inf);
  std::vector<PlainRow> fast = rows;
  fast_distances(fast, index, 0.01, 3);
  for (const PlainRow& row : fast) EXPECT_EQ(row.distance, 0.0);
  expect_fast_matches_plain(rows, index, 0.01, "own band");
}

// A row at the origin; behind it (x < 0) a group whose nearest member lies
// two steps of the doubles above 1 away (far enough that the square root
// shows it), in front of it (x >= 1) a group whose member at (1, 0) is
// exactly 1 away. The group behind has the smaller box bound and sets the
// best first; the box in front has a bound of exactly 1, a hair below that
// best, and must still be searched: a bound one rounding step too large
// would skip it. Mirrored and turned so that each face kind is the one in
// question. The groups are large enough to fill leaves of their own, and
// equal in size, so a tree splits them apart first.
double face_offset() { return std::ldexp(std::pow(2.0, 0.5), -26); }

std::vector<PlainRow> face_field(bool mirror, bool turn) {
  constexpr int group = 64;
  std::vector<PlainRow> members;
  members.push_back(row_at(-1, face_offset(), 0, 0));
  for (int i = 1; i < group; ++i) members.push_back(row_at(-0.5 - 0.01 * i, i % 2 ? 3 : -3, 0, 0));
  members.push_back(row_at(1, 0, 0, 0));
  for (int i = 1; i < group; ++i) members.push_back(row_at(1 + i, 0, 0, 0));
  std::vector<PlainRow> rows = {row_at(0, 0, 0, 1)};
  for (PlainRow m : members) {
    if (mirror) m.x = -m.x;
    if (turn) std::swap(m.x, m.y);
    rows.push_back(m);
  }
  return rows;
}

TEST(KernelDistances, BoxBoundIsExactAtTheFace) {
  const double runner_up = (1.0 + face_offset() * face_offset()) + 0.0;
  ASSERT_EQ(runner_up, 1.0 + std::ldexp(1.0, -51));
  ASSERT_NE(std::pow(runner_up, 0.5), 1.0);
  for (const bool mirror : {false, true}) {
    for (const bool turn : {false, true}) {
      std::vector<PlainRow> rows = face_field(mirror, turn);
      const BandIndex index = build_bands(rows, -inf);
      ASSERT_EQ(index.band_count(), 1);
      compute_distances_plain(rows, index, 1.0, 1);
      EXPECT_EQ(rows[0].distance, 1.0);
      expect_fast_matches_plain(face_field(mirror, turn), index, 1.0, "box face");
    }
  }
}

// --- Random fields --------------------------------------------------------

struct FieldShape {
  int rows;
  int levels;           // distinct z levels the rows lie on
  double member_share;  // chance that a row is an interface vector
  bool clustered;       // members packed around a few centres
  bool adversarial;     // non-finite, huge, tiny and duplicate values
  double scale;
};

double random_phase(std::mt19937_64& random, double member_share) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (unit(random) >= member_share) return random() % 2 ? 1.0 : -1.0;
  const double phases[] = {0.0, 0.5, -0.25, 0.0, 2.0, -0.0};
  return phases[random() % 6];
}

PlainRow random_row(std::mt19937_64& random, const FieldShape& shape,
                    const std::vector<PlainRow>& centres) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double level_step = shape.scale / shape.levels;
  const double z = (std::uniform_int_distribution<int>(0, shape.levels - 1)(random)) * level_step;
  PlainRow row = row_at(unit(random) * shape.scale, unit(random) * shape.scale, z,
                        random_phase(random, shape.member_share));
  if (shape.clustered && !centres.empty() && row.phase != 1 && row.phase != -1) {
    const PlainRow& c = centres[random() % centres.size()];
    const double spread = shape.scale * (random() % 2 ? 1e-9 : 1e-3);
    row.x = c.x + (unit(random) - 0.5) * spread;
    row.y = c.y + (unit(random) - 0.5) * spread;
  }
  row.u = unit(random);
  row.area = unit(random);
  return row;
}

void make_adversarial(std::vector<PlainRow>& rows, std::mt19937_64& random) {
  const double specials[] = {inf,   -inf,   nan_value(), 1e200,    -1e200,
                             1e155, 1e-160, -1e-170,     4.9e-324, 1e308};
  for (std::size_t k = 0; k < rows.size() / 20; ++k) {
    PlainRow& row = rows[random() % rows.size()];
    column_value(row, static_cast<int>(random() % 2)) = specials[random() % 10];
  }
  // z too, but not NaN: the table is ordered by z next (NaN z rows are
  // placed by order_by_z).
  for (std::size_t k = 0; k < rows.size() / 100; ++k) {
    const double z = specials[random() % 10];
    rows[random() % rows.size()].z = std::isnan(z) ? -inf : z;
  }
  for (std::size_t k = 0; k < rows.size() / 20; ++k) {
    rows[random() % rows.size()] = rows[random() % rows.size()];  // duplicate points
  }
  for (std::size_t k = 0; k < rows.size() / 200; ++k) {
    rows[random() % rows.size()].phase = nan_value();
  }
}

// Sorted by z as the record sort leaves a table: in order where z is a
// number, with NaN z rows wherever they happened to be.
void order_by_z(std::vector<PlainRow>& rows, std::mt19937_64& random, bool with_nan_z) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PlainRow& a, const PlainRow& b) { return a.z < b.z; });
  if (!with_nan_z) return;
  for (std::size_t k = 0; k < 3 && !rows.empty(); ++k) {
    PlainRow row = rows[random() % rows.size()];
    row.z = nan_value();
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(random() % rows.size()), row);
  }
}

std::vector<PlainRow> random_field(std::mt19937_64& random, const FieldShape& shape,
                                   bool with_nan_z) {
  std::vector<PlainRow> centres;
  for (int i = 0; i < 5; ++i) centres.push_back(random_row(random, shape, {}));
  std::vector<PlainRow> rows;
  for (int i = 0; i < shape.rows; ++i) rows.push_back(random_row(random, shape, centres));
  if (shape.adversarial) make_adversarial(rows, random);
  order_by_z(rows, random, with_nan_z);
  return rows;
}

TEST(KernelDistances, IndexedMatchesPlainOnRandomFields) {
  std::mt19937_64 random(77);
  const FieldShape shapes[] = {
      {400, 10, 0.3, false, false, 1.0},   {1500, 40, 0.05, false, false, 1.0},
      {1500, 40, 0.1, true, false, 1.0},   {1200, 25, 0.2, false, true, 1.0},
      {1200, 25, 0.2, true, true, 1e-150}, {1200, 25, 0.2, true, true, 1e150},
      {800, 3, 0.5, true, false, 1e6},     {600, 200, 0.3, false, true, 1.0},
      {9000, 60, 0.02, false, false, 1.0}, {300, 1, 0.1, false, false, 1.0},
  };
  for (const FieldShape& shape : shapes) {
    for (int round = 0; round < 4; ++round) {
      const bool with_nan_z = round == 3;
      const std::vector<PlainRow> rows = random_field(random, shape, with_nan_z);
      const double level_step = shape.scale / shape.levels;
      const double x_cutoffs[] = {-inf, shape.scale * 0.3};
      const double spacings[] = {level_step, level_step * 3, 0.0, -level_step, nan_value(), inf};
      const BandIndex index = build_bands(rows, x_cutoffs[round % 2]);
      for (const double spacing : spacings) {
        expect_fast_matches_plain(rows, index, spacing, "random field");
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(KernelDistances, TablesWithoutBandsOrRows) {
  const std::vector<PlainRow> rows = {row_at(0, 0, 0, 1), row_at(1, 2, 3, -1)};
  BandIndex no_bands;
  no_bands.band_begin = {0};
  std::vector<PlainRow> plain = rows;
  compute_distances_plain(plain, no_bands, 1.0, 1);
  EXPECT_EQ(plain[1].distance, -std::pow(nearest_d2_start, 0.5));
  expect_fast_matches_plain(rows, no_bands, 1.0, "no bands");
  std::vector<PlainRow> empty;
  const BandIndex empty_index = build_bands(empty, -inf);
  fast_distances(empty, empty_index, 1.0, 4);
  compute_distances_plain(empty, empty_index, 1.0, 1);
  EXPECT_TRUE(empty.empty());
}

TEST(KernelDistances, BadMemberPositionIsReported) {
  std::vector<PlainRow> rows = {row_at(0, 0, 0, 0)};
  BandIndex index;
  index.members = {5};
  index.band_begin = {0, 1};
  EXPECT_THROW(fast_distances(rows, index, 1.0, 1), ToolError);
}

}  // namespace
}  // namespace vof::gapfinder
