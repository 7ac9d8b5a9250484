// The record quicksort on key-index pairs, the form both of gapfinder's
// sorts use: the block partition against the plain loop, same order.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/record_sort.h"
#include "common/record_sort_plain.h"

namespace vof {
namespace {

// Keys with many ties (a table's z takes few values) or all distinct.
std::vector<KeyIndex> pairs(std::size_t n, bool ties) {
  std::mt19937_64 random(5);
  std::vector<KeyIndex> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double key = ties ? static_cast<double>(random() % 1000) * 0.01
                            : std::uniform_real_distribution<double>(-1, 1)(random);
    out[i] = {key, static_cast<std::uint32_t>(i)};
  }
  return out;
}

template <bool plain>
void run_sort(benchmark::State& state) {
  const std::vector<KeyIndex> original =
      pairs(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  std::vector<KeyIndex> table;
  for (auto _ : state) {
    state.PauseTiming();
    table = original;
    state.ResumeTiming();
    const auto n = static_cast<std::int64_t>(table.size());
    if constexpr (plain) {
      record_quick_sort_plain(table.data(), n, key_of_key_index);
    } else {
      record_quick_sort(table.data(), n, key_of_key_index);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}

void BM_record_sort(benchmark::State& state) { run_sort<false>(state); }
void BM_record_sort_plain(benchmark::State& state) { run_sort<true>(state); }

// {rows, ties}
BENCHMARK(BM_record_sort)->Args({1 << 20, 0})->Args({1 << 20, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_record_sort_plain)
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vof
