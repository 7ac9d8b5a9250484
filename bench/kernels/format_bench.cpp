// "%g" formatting of the distance file's values: format_g against the C
// library's snprintf, which defines its bytes.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/number_format.h"
#include "tests/support/number_format_reference.h"

namespace vof {
namespace {

// Values as the distance file holds them: components of a few units and
// small signed distances.
const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<double> out(1 << 20);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = value(random) * (i % 5 == 4 ? 1e-3 : 1);
    return out;
  }();
  return v;
}

template <char* (*format)(char*, double)>
void run_format(benchmark::State& state) {
  const std::vector<double>& v = values();
  std::vector<char> text(v.size() * max_g_chars);
  for (auto _ : state) {
    char* out = text.data();
    for (const double x : v) out = format(out, x);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

void BM_format_g(benchmark::State& state) { run_format<format_g>(state); }
void BM_format_g_snprintf(benchmark::State& state) { run_format<format_g_reference>(state); }

BENCHMARK(BM_format_g)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_format_g_snprintf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vof
