// The tree search of the nearest piece, and the block search's look at the
// candidates it gathered (passed over by their balls and planes), against
// a look at every piece, bit for bit, with the first of equally near pieces
// named: random pieces, repeated ones, points all at one distance, a single
// piece, none.

#include "vof_distance/surface_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "vof_distance/surface_search_plain.h"

namespace vof {
namespace {

// The last of the pieces equally near p as the first nearest (the first
// itself when it has no tie): a start that the search must leave for the
// first, at exactly its own distance.
std::uint32_t last_equally_near(const std::vector<SurfacePiece>& pieces, const Point& p,
                                double d2) {
  std::uint32_t last = no_piece;
  for (std::uint32_t k = 0; k < pieces.size(); ++k) {
    if (piece_distance_squared(pieces[k], p) == d2) last = k;
  }
  return last;
}

// As a block searches: the points a few at a time, the pieces gathered
// within the farthest start distance of their box, put in shells about the
// box's centre, each point looking only at the shells that its start
// allows; starts at the nearest piece, at the last equally near one (an
// exact tie at the bound) and at an arbitrary one.
void expect_shells_same_as_plain(const std::vector<SurfacePiece>& pieces,
                                 const std::vector<Point>& points, const PieceTree& tree,
                                 const std::vector<PieceBall>& balls) {
  if (pieces.empty()) return;
  constexpr std::size_t block = 16;
  std::vector<std::uint32_t> gathered;
  CandidateShells shells;
  Candidates candidates;
  bool pruned = false;
  for (std::size_t b = 0; b < points.size(); b += block) {
    const std::size_t e = std::min(points.size(), b + block);
    std::vector<double> plain(e - b);
    std::vector<std::uint32_t> plain_nearest(e - b, no_piece);
    for (int choice = 0; choice < 3; ++choice) {
      Point low = points[b], high = low;
      std::vector<std::uint32_t> starts(e - b);
      std::vector<double> start_d2(e - b);
      double reach = 0;
      for (std::size_t k = b; k < e; ++k) {
        const Point& p = points[k];
        plain[k - b] = nearest_distance_squared_plain(pieces, p, plain_nearest[k - b]);
        const std::uint32_t start = choice == 0 ? plain_nearest[k - b]
                                    : choice == 1
                                        ? last_equally_near(pieces, p, plain[k - b])
                                        : static_cast<std::uint32_t>((k * 13) % pieces.size());
        starts[k - b] = start;
        start_d2[k - b] = piece_distance_squared(pieces[start], p);
        reach = std::max(reach, std::sqrt(start_d2[k - b]));
        for (int a = 0; a < 3; ++a) {
          low[a] = std::min(low[a], p[a]);
          high[a] = std::max(high[a], p[a]);
        }
      }
      reach = reach * (1 + 1e-9) + 4 * tree.margin;
      ASSERT_TRUE(
          gather_pieces(tree, low, high, reach * reach * (1 + 1e-9), pieces.size(), gathered));
      const Point c{low[0] / 2 + high[0] / 2, low[1] / 2 + high[1] / 2, low[2] / 2 + high[2] / 2};
      sort_into_shells(gathered, balls, c, shells);
      fill_candidates(gathered, balls, candidates);
      for (std::size_t k = b; k < e; ++k) {
        std::uint32_t nearest = starts[k - b];
        const std::size_t count = shells.within(start_d2[k - b], points[k], tree.margin);
        pruned = pruned || count < gathered.size();
        const double fast = nearest_among(candidates, pieces, tree.margin, points[k], nearest,
                                          start_d2[k - b], count);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain[k - b]))
            << k << " " << choice;
        ASSERT_EQ(nearest, plain_nearest[k - b]) << k << " " << choice;
      }
    }
  }
  // The shells left some pieces out for some point (else the test shows nothing).
  if (pieces.size() > 100) {
    EXPECT_TRUE(pruned);
  }
}

void expect_same_as_plain(const std::vector<SurfacePiece>& pieces,
                          const std::vector<Point>& points) {
  double scale = 1.0;
  for (const Point& p : points) {
    for (const double c : p) scale = std::max(scale, std::fabs(c));
  }
  const PieceTree tree = build_piece_tree(pieces, scale + 2.0);
  std::uint32_t hint = no_piece;
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::uint32_t plain_nearest = no_piece;
    const double plain = nearest_distance_squared_plain(pieces, points[k], plain_nearest);
    // A hint from the row before, none, and a far one: the same answer.
    for (std::uint32_t start : {hint, no_piece, static_cast<std::uint32_t>(pieces.size() / 2)}) {
      if (pieces.empty()) start = no_piece;
      const double fast = nearest_distance_squared(tree, pieces, points[k], start);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain)) << k;
      ASSERT_EQ(start, plain_nearest) << k;
    }
    nearest_distance_squared(tree, pieces, points[k], hint);
  }
  // The block search's candidates: every piece, or those gathered within a
  // start piece's distance of the point, as a block of one row gathers them.
  const std::vector<PieceBall> balls = piece_balls(pieces);
  std::vector<std::uint32_t> all(pieces.size());
  for (std::uint32_t k = 0; k < all.size(); ++k) all[k] = k;
  Candidates every, near;
  fill_candidates(all, balls, every);
  std::vector<std::uint32_t> gathered;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Point& p = points[k];
    std::uint32_t plain_nearest = no_piece;
    const double plain = nearest_distance_squared_plain(pieces, p, plain_nearest);
    for (const std::uint32_t start :
         {no_piece, plain_nearest, static_cast<std::uint32_t>(k % (pieces.size() + 1))}) {
      if (start != no_piece && start >= pieces.size()) continue;
      const double start_d2 = start == no_piece ? std::numeric_limits<double>::infinity()
                                                : piece_distance_squared(pieces[start], p);
      std::uint32_t nearest = start;
      double fast = nearest_among(every, pieces, tree.margin, p, nearest, start_d2);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain)) << k;
      ASSERT_EQ(nearest, plain_nearest) << k;
      const double reach = std::sqrt(start_d2) * (1 + 1e-9) + 4 * tree.margin;
      ASSERT_TRUE(gather_pieces(tree, p, p, reach * reach * (1 + 1e-9), pieces.size(), gathered));
      fill_candidates(gathered, balls, near);
      nearest = start;
      fast = nearest_among(near, pieces, tree.margin, p, nearest, start_d2);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain)) << k;
      ASSERT_EQ(nearest, plain_nearest) << k;
    }
  }
  expect_shells_same_as_plain(pieces, points, tree, balls);
}

std::vector<Point> random_points(std::mt19937_64& random, int count, double spread) {
  std::uniform_real_distribution<double> coordinate(-spread, spread);
  std::vector<Point> points;
  for (int k = 0; k < count; ++k) {
    points.push_back({coordinate(random), coordinate(random), coordinate(random)});
  }
  return points;
}

TEST(SurfaceSearch, TreeFindsThePlainNearestPiece) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<SurfacePiece> pieces;
  for (const Point& centre : random_points(random, 700, 5.0)) {
    const Point gradient{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
    pieces.push_back(cut_piece(centre, {0.3, 0.2, 0.4}, gradient, 0.05 + 0.9 * unit(random)));
  }
  // Repeated pieces and a few points.
  for (int k = 0; k < 50; ++k) pieces.push_back(pieces[static_cast<std::size_t>(k) * 7]);
  for (int k = 0; k < 20; ++k)
    pieces.push_back(point_piece(pieces[static_cast<std::size_t>(k)].corners[0]));
  std::vector<Point> points = random_points(random, 1500, 8.0);
  for (int k = 0; k < 100; ++k) points.push_back(pieces[static_cast<std::size_t>(k)].corners[1]);
  expect_same_as_plain(pieces, points);
}

TEST(SurfaceSearch, EquallyNearPiecesGiveTheFirst) {
  // The corners of a lattice of points: the centres of its cells are equally
  // near to eight of them.
  std::vector<SurfacePiece> pieces;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      for (int k = 0; k < 6; ++k) pieces.push_back(point_piece({0.25 * i, 0.25 * j, 0.25 * k}));
    }
  }
  std::vector<Point> points;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      for (int k = 0; k < 5; ++k)
        points.push_back({0.25 * i + 0.125, 0.25 * j + 0.125, 0.25 * k + 0.125});
    }
  }
  points.push_back({0.6, 0.6, 40.0});  // far above: many nearly tied
  expect_same_as_plain(pieces, points);
}

TEST(SurfaceSearch, OnePieceAndNone) {
  std::mt19937_64 random(5);
  expect_same_as_plain({cut_piece({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {1.0, 2.0, 3.0}, 0.4)},
                       random_points(random, 50, 3.0));
  const PieceTree empty = build_piece_tree({}, 1.0);
  std::uint32_t hint = no_piece;
  EXPECT_EQ(nearest_distance_squared(empty, {}, {0.0, 0.0, 0.0}, hint),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(hint, no_piece);
}

}  // namespace
}  // namespace vof
