// pow(v, 0.5) as the distances take it: half_power against the library's pow.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/half_power.h"

namespace vof::gapfinder {
namespace {

// Squared distances as the nearest search finds them.
const std::vector<double>& squares() {
  // Built once, on the first call; the fixed seed gives both benchmarks the same 1,048,576 inputs.
  static const std::vector<double> v = [] {
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> d(0.0, 0.05);
    std::vector<double> out(1 << 20);
    for (double& x : out) {
      const double r = d(random);
      // Roots spread evenly over [0, 0.05) give squares below 0.0025, crowded towards zero.
      x = r * r;
    }
    return out;
  }();
  return v;
}

template <double (*root)(double)>
void run_root(benchmark::State& state) {
  const std::vector<double>& v = squares();
  // The sum runs on through all iterations and is handed to DoNotOptimize, so that no root can be
  // dropped as unused.
  double sum = 0;
  for (auto _ : state) {
    for (const double x : v) sum += root(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

// std::pow is overloaded and takes two arguments; run_root needs one function of one double.
double library_pow(double v) { return std::pow(v, 0.5); }

void BM_half_power(benchmark::State& state) { run_root<half_power>(state); }
void BM_half_power_pow(benchmark::State& state) { run_root<library_pow>(state); }

BENCHMARK(BM_half_power)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_half_power_pow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vof::gapfinder
