#include "gapfinder/nearest_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "common/threads.h"
#include "common/tool_error.h"
#include "gapfinder/nearest.h"
#include "gapfinder/nearest_band_tree.h"
#include "gapfinder/start_band_search.h"

namespace vof::gapfinder {
namespace {

// Rows per work item: enough to amortise the hand-out, small enough that
// threads finish together.
constexpr std::size_t rows_per_chunk = 4096;
constexpr std::int64_t max_window_bands = 7;

void check_members(const BandIndex& index, std::size_t row_count) {
  for (const std::uint32_t m : index.members) {
    if (m >= row_count) {
      throw ToolError("band index refers to row " + std::to_string(m) + " of a table of " +
                      std::to_string(row_count) + " rows");
    }
  }
}

std::vector<BandTree> build_trees(std::span<const VectorRow> rows, const BandIndex& index,
                                  int threads) {
  std::vector<BandTree> trees(static_cast<std::size_t>(index.band_count()));
  parallel_chunks(trees.size(), trees.size(), threads,
                  [&](std::size_t b, std::size_t, std::size_t) {
                    trees[b] = BandTree(rows, index.band(static_cast<std::int64_t>(b)));
                  });
  return trees;
}

// The leaf that gave a row its value: the next row of the table usually
// lies next to it, and starting from that leaf's members lets the trees
// prune from the first node on. Starting the minimum from members of the
// window cannot change it.
struct Winner {
  std::int64_t band = -1;
  std::uint32_t leaf = 0;
};

// The smallest computed squared distance from `p` to a member of the
// window, or the start value when none is smaller; `winner` is updated to
// the member that gave it.
double nearest_d2_in(const MemberPoint& p, Window window, std::span<const BandTree> trees,
                     Winner& winner) {
  double best = nearest_d2_start;
  Winner found;
  if (winner.band >= window.first_band && winner.band <= window.last_band) {
    trees[winner.band].search_leaf(p, winner.leaf, best);
    if (best != nearest_d2_start) found = winner;
  }
  // Bands in order of their box bound, so the likeliest band lowers the
  // best early and the others are mostly pruned at their root.
  std::array<std::pair<double, std::int64_t>, max_window_bands> order;
  std::size_t count = 0;
  for (std::int64_t b = window.first_band; b <= window.last_band; ++b) {
    if (!trees[b].empty()) order[count++] = {trees[b].lower_bound(p), b};
  }
  // Insertion sort: at most seven entries.
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t k = i; k > 0 && order[k] < order[k - 1]; --k)
      std::swap(order[k], order[k - 1]);
  }
  for (std::size_t i = 0; i < count && order[i].first < best; ++i) {
    const double before = best;
    trees[order[i].second].search(p, best, found.leaf);
    if (best != before) found.band = order[i].second;
  }
  winner = found;
  return best;
}

// Distances of rows [begin, end), one after the other.
void compute_row_distances(std::span<VectorRow> rows, std::size_t begin, std::size_t end,
                           const StartBandSearch& start_band, std::span<const BandTree> trees) {
  const auto band_count = static_cast<std::int64_t>(trees.size());
  Winner winner;
  // Rows of one z level follow each other, and the start band depends on z alone.
  std::uint64_t last_z_bits = 0;
  std::int64_t last_start = -1;
  for (std::size_t j = begin; j < end; ++j) {
    VectorRow& row = rows[j];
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
      nearest_d2 = nearest_d2_in({row.x, row.y, row.z}, window, trees, winner);
    }
    row.distance = std::pow(nearest_d2, 0.5) * row.phase;
  }
}

}  // namespace

void compute_distances_indexed(std::span<VectorRow> rows, const BandIndex& index, double z_spacing,
                               int threads) {
  check_members(index, rows.size());
  const std::vector<double> test_z = band_test_z(index, rows);
  const StartBandSearch start_band(test_z, z_spacing);
  const std::vector<BandTree> trees = build_trees(rows, index, threads);
  const std::size_t chunks = (rows.size() + rows_per_chunk - 1) / rows_per_chunk;
  parallel_chunks(rows.size(), chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    compute_row_distances(rows, begin, end, start_band, trees);
                  });
}

}  // namespace vof::gapfinder
