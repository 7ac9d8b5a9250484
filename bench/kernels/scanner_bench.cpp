// The number scanner on table text: the one-pass common case against its
// plain twin, in bytes of text per second.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/number_scanner.h"
#include "tests/support/printed_numbers.h"

namespace vof {
namespace {

// What the tables hold: "%g" values, nine to a line, with the scanner's
// padding after the text.
const std::string& table_text() {
  static const std::string text = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::string t;
    char buffer[32];
    for (int i = 0; i < 900000; ++i) {
      std::snprintf(buffer, sizeof buffer, "%g", value(random));
      t += buffer;
      t += i % 9 == 8 ? '\n' : ' ';
    }
    return t;
  }();
  return text;
}

// Numbers in every printed shape, random bit patterns among them.
const std::string& mixed_text() {
  static const std::string text = [] {
    std::mt19937_64 random(11);
    return test_support::printed_numbers(random, 300000);
  }();
  return text;
}

template <ScanRun (*scan)(const char*, const char*, double*)>
void run_scan(benchmark::State& state, const std::string& text) {
  std::vector<char> padded(text.begin(), text.end());
  padded.resize(text.size() + scan_padding, '\0');
  std::vector<double> out(text.size());
  for (auto _ : state) {
    const ScanRun run = scan(padded.data(), padded.data() + text.size(), out.data());
    benchmark::DoNotOptimize(run);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_scan_numbers_table(benchmark::State& state) { run_scan<scan_numbers>(state, table_text()); }
void BM_scan_numbers_plain_table(benchmark::State& state) {
  run_scan<scan_numbers_plain>(state, table_text());
}
void BM_scan_numbers_mixed(benchmark::State& state) { run_scan<scan_numbers>(state, mixed_text()); }
void BM_scan_numbers_plain_mixed(benchmark::State& state) {
  run_scan<scan_numbers_plain>(state, mixed_text());
}

BENCHMARK(BM_scan_numbers_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_numbers_plain_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_numbers_mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_numbers_plain_mixed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vof
