#include "gapfinder/distances.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "common/half_power.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "gapfinder/nearest_block_tree.h"
#include "gapfinder/start_band.h"
#include "gapfinder/start_band_search.h"

namespace vof::gapfinder {
namespace {

// Rows per work item: enough to amortise the hand-out, small enough that
// threads finish together.
constexpr std::size_t rows_per_chunk = 4096;
// Bands per tree: a window of seven bands meets at most two blocks.
constexpr std::int64_t block_bands = 8;
static_assert(block_bands >= 7, "a window must not meet more than two blocks");

void check_members(const BandIndex& index, std::size_t row_count) {
  for (const std::uint32_t m : index.members) {
    if (m >= row_count) {
      throw ToolError("band index refers to row " + std::to_string(m) + " of a table of " +
                      std::to_string(row_count) + " rows");
    }
  }
}

std::vector<BlockTree> build_trees(std::span<const TableRow> rows, const BandIndex& index,
                                   int threads) {
  const std::int64_t band_count = index.band_count();
  std::vector<BlockTree> trees(
      static_cast<std::size_t>((band_count + block_bands - 1) / block_bands));
  parallel_chunks(
      trees.size(), trees.size(), threads, [&](std::size_t k, std::size_t, std::size_t) {
        const auto first = static_cast<std::int64_t>(k) * block_bands;
        trees[k] = BlockTree(rows, index, first, std::min(first + block_bands, band_count));
      });
  return trees;
}

// A tree per start band over exactly the bands of its window: a row then
// walks one tree, and every member of it is in the window, so no band is
// checked. Each member sits in up to seven of these trees, so they are
// built only while that copy stays small beside the table.
constexpr std::int64_t window_members_per_row = 16;  // rows per copied member, at least
constexpr std::int64_t window_members_floor = std::int64_t{1} << 20;

std::int64_t window_member_total(const BandIndex& index) {
  std::int64_t total = 0;
  for (std::int64_t b = 0; b < index.band_count(); ++b) {
    const Window w = window_of(b, index.band_count());
    total += index.band_begin[w.last_band + 1] - index.band_begin[w.first_band];
  }
  return total;
}

bool window_trees_fit(const BandIndex& index, std::size_t row_count) {
  const std::int64_t budget = std::max<std::int64_t>(
      static_cast<std::int64_t>(row_count) / window_members_per_row, window_members_floor);
  return window_member_total(index) <= budget;
}

std::vector<BlockTree> build_window_trees(std::span<const TableRow> rows, const BandIndex& index,
                                          int threads) {
  const std::int64_t band_count = index.band_count();
  std::vector<BlockTree> trees(static_cast<std::size_t>(std::max<std::int64_t>(band_count, 0)));
  parallel_chunks(trees.size(), trees.size(), threads,
                  [&](std::size_t b, std::size_t, std::size_t) {
                    const Window w = window_of(static_cast<std::int64_t>(b), band_count);
                    trees[b] = BlockTree(rows, index, w.first_band, w.last_band + 1);
                  });
  return trees;
}

// The leaf that gave a row its value: the next row of the table usually
// lies next to it, and starting from that leaf's members lets the trees
// prune from the first node on. Starting the minimum from members of the
// window cannot change it.
struct Winner {
  std::int64_t tree = -1;
  std::uint32_t leaf = 0;
};

// The smallest computed squared distance from `p` to a member of the
// window, or the start value when none is smaller; `winner` is updated to
// the leaf that gave it.
double nearest_d2_in(const MemberPoint& p, Window window, std::span<const BlockTree> trees,
                     Winner& winner) {
  double best = nearest_d2_start;
  if (window.last_band < window.first_band) return best;  // no band at all
  Winner found;
  if (winner.tree >= 0) {
    trees[winner.tree].search_leaf(p, winner.leaf, window.first_band, window.last_band, best);
    if (best != nearest_d2_start) found = winner;
  }
  const std::int64_t first_tree = window.first_band / block_bands;
  const std::int64_t last_tree = window.last_band / block_bands;
  // The nearer block first, so it lowers the best before the other is walked.
  std::int64_t order[2] = {first_tree, last_tree};
  const std::int64_t count = last_tree - first_tree + 1;
  if (count == 2 && !trees[last_tree].empty() &&
      (trees[first_tree].empty() ||
       trees[last_tree].lower_bound(p) < trees[first_tree].lower_bound(p))) {
    std::swap(order[0], order[1]);
  }
  for (std::int64_t i = 0; i < count; ++i) {
    const double before = best;
    const std::uint32_t measured = order[i] == winner.tree ? winner.leaf : BlockTree::no_leaf;
    trees[order[i]].search(p, window.first_band, window.last_band, best, found.leaf, measured);
    if (best != before) found.tree = order[i];
  }
  winner = found;
  return best;
}

// The same through the tree of the row's own window, the tree of its start band.
double nearest_d2_in_window_tree(const MemberPoint& p, Window window, std::int64_t start_band,
                                 std::span<const BlockTree> trees, Winner& winner) {
  double best = nearest_d2_start;
  if (window.last_band < window.first_band) return best;  // no band at all
  const BlockTree& tree = trees[start_band];
  if (winner.tree != start_band) winner = Winner{start_band, BlockTree::no_leaf};
  const std::uint32_t measured = winner.leaf;
  if (tree.covered_by(window.first_band, window.last_band)) {
    if (measured != BlockTree::no_leaf) tree.search_leaf_covered(p, measured, best);
    tree.search_covered(p, best, winner.leaf, measured);
    return best;
  }
  if (measured != BlockTree::no_leaf) {
    tree.search_leaf(p, measured, window.first_band, window.last_band, best);
  }
  tree.search(p, window.first_band, window.last_band, best, winner.leaf, measured);
  return best;
}

// The trees of the distance search: one per window when they fit, else one
// per block of bands.
struct DistanceTrees {
  bool per_window = false;
  std::vector<BlockTree> trees;
};

DistanceTrees distance_trees(std::span<const TableRow> rows, const BandIndex& index, int threads,
                             TreeLayout layout) {
  const bool per_window = layout == TreeLayout::per_window ||
                          (layout == TreeLayout::automatic && window_trees_fit(index, rows.size()));
  if (per_window) return {true, build_window_trees(rows, index, threads)};
  return {false, build_trees(rows, index, threads)};
}

// Distances of rows [begin, end), one after the other, each handed to
// store(j, distance).
template <class Store>
void compute_row_distances(std::span<const TableRow> rows, const SideRows& side, std::size_t begin,
                           std::size_t end, const StartBandSearch& start_band,
                           const DistanceTrees& trees, std::int64_t band_count,
                           const Store& store) {
  Winner winner;
  // Rows of one z level follow each other, and the start band depends on z alone.
  std::uint64_t last_z_bits = 0;
  std::int64_t last_start = -1;
  for (std::size_t j = begin; j < end; ++j) {
    const TableRow& row = rows[j];
    double nearest_d2 = nearest_d2_start;
    // A row with a non-finite coordinate has an inf or NaN squared distance
    // to every member, so it keeps the start value.
    if (std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z)) {
      const auto z_bits = std::bit_cast<std::uint64_t>(row.z);
      if (last_start < 0 || z_bits != last_z_bits) {
        last_z_bits = z_bits;
        last_start = start_band.find(row.z);
      }
      const Window window = window_of(last_start, band_count);
      const MemberPoint p{row.x, row.y, row.z};
      nearest_d2 = trees.per_window
                       ? nearest_d2_in_window_tree(p, window, last_start, trees.trees, winner)
                       : nearest_d2_in(p, window, trees.trees, winner);
    }
    store(j, half_power(nearest_d2) * phase_of(row, side));
  }
}

// The distance of every row, handed to store(j, distance) on the threads.
template <class Store>
void compute_each_distance(std::span<const TableRow> rows, const SideRows& side,
                           const BandIndex& index, double z_spacing, int threads, TreeLayout layout,
                           const Store& store) {
  check_members(index, rows.size());
  const std::vector<double> test_z = band_test_z(index, rows);
  const StartBandSearch start_band(test_z, z_spacing);
  const DistanceTrees trees = distance_trees(rows, index, threads, layout);
  const std::int64_t band_count = index.band_count();
  const std::size_t chunks = (rows.size() + rows_per_chunk - 1) / rows_per_chunk;
  parallel_chunks(
      rows.size(), chunks, threads, [&](std::size_t begin, std::size_t end, std::size_t) {
        compute_row_distances(rows, side, begin, end, start_band, trees, band_count, store);
      });
}

}  // namespace

void compute_distances(std::span<const TableRow> rows, const SideRows& side, const BandIndex& index,
                       double z_spacing, int threads, std::span<KeyIndex> pairs,
                       TreeLayout layout) {
  if (pairs.size() < rows.size()) throw ToolError("no room for the distance pairs");
  compute_each_distance(rows, side, index, z_spacing, threads, layout,
                        [pairs](std::size_t j, double distance) {
                          pairs[j] = {distance, static_cast<std::uint32_t>(j)};
                        });
}

}  // namespace vof::gapfinder
