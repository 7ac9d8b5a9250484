// The kd-tree walk of the nearest search: the smallest squared distance
// from each row to the members of a block of eight bands, by the tree and
// by measuring every member (the plain search).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "gapfinder/band_index.h"
#include "gapfinder/nearest_block_tree.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {
namespace {

constexpr std::int64_t bands = 8;

struct Field {
  TableRows members;  // sorted by z, all of them in the bands
  BandIndex index;
  std::vector<MemberPoint> queries;
};

// An interface surface y = f(x, z) sampled in eight thin bands of z, and
// rows scattered around it.
const Field& field(std::size_t members) {
  static Field f = [members] {
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Field out;
    std::vector<VectorRow> rows(members);
    for (std::size_t i = 0; i < members; ++i) {
      const double z = static_cast<double>(i * bands / members) * 0.01 + unit(random) * 1e-4;
      const double x = unit(random);
      rows[i] = VectorRow{x, 0.3 * x * x + 0.01 * unit(random), z, 0, 0, 0, 1, 0, 1};
    }
    std::sort(rows.begin(), rows.end(),
              [](const VectorRow& a, const VectorRow& b) { return a.z < b.z; });
    out.members = std::move(table_of(rows).rows);
    out.index.band0_z = out.members[0].z;
    for (std::size_t i = 0; i < members; ++i) {
      out.index.members.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::int64_t b = 0; b <= bands; ++b) {
      out.index.band_begin.push_back(static_cast<std::uint32_t>(
          static_cast<std::size_t>(b) * members / static_cast<std::size_t>(bands)));
    }
    for (int q = 0; q < 100000; ++q) {
      const double x = unit(random);
      out.queries.push_back({x, 0.3 * x * x + 0.1 * (unit(random) - 0.5), unit(random) * 0.08});
    }
    return out;
  }();
  return f;
}

void BM_block_tree_search(benchmark::State& state) {
  const Field& f = field(static_cast<std::size_t>(state.range(0)));
  const BlockTree tree(f.members, f.index, 0, bands);
  for (auto _ : state) {
    double total = 0;
    for (const MemberPoint& p : f.queries) {
      double best = 123456789;
      std::uint32_t leaf = BlockTree::no_leaf;
      tree.search(p, 0, bands - 1, best, leaf);
      total += best;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.queries.size()));
}

// Every member measured, as the plain search does; a tenth of the queries,
// as it is slow.
void BM_block_tree_search_plain(benchmark::State& state) {
  const Field& f = field(static_cast<std::size_t>(state.range(0)));
  const std::size_t queries = f.queries.size() / 10;
  for (auto _ : state) {
    double total = 0;
    for (std::size_t q = 0; q < queries; ++q) {
      double best = 123456789;
      for (const TableRow& m : f.members) {
        const double d = squared_distance(f.queries[q], MemberPoint{m.x, m.y, m.z});
        if (d < best) best = d;
      }
      total += best;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * queries));
}

BENCHMARK(BM_block_tree_search)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_block_tree_search_plain)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vof::gapfinder
