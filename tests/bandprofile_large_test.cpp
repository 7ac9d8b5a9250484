// More than 10,000,000 rows: the ensemble is read whole, with no fixed
// capacity, and the fast program still gives the reference's bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/scratch_dir.h"

namespace vof::bandprofile::testing {
namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::ScratchDir;

// Writes one random ensemble of 10,000,003 rows, runs the plain program and then the fast one on
// it, and asks both for the same summary and the same bytes in stats-output. The plain run
// supplies the reference, so the test stops there if it fails. The inner block ends before the
// first run, which closes the stream and hands the last buffered rows to the file.
TEST(BandprofileLarge, MoreThanTenMillionRowsMatchThePlainReference) {
  constexpr long long rows = 10'000'003;
  ScratchDir scratch;
  {
    std::ofstream out(scratch.file("ensemble"), std::ios::binary);
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> distance(-0.17, 0.21);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    std::string block;
    char line[128];
    for (long long r = 0; r < rows; ++r) {
      // The compiler may evaluate these draws in any order; both programs read the same file, so
      // the comparison holds.
      const int n = std::snprintf(line, sizeof line, "%g %g %g %g %g\n", component(random),
                                  component(random) * 0.1, component(random) + 3,
                                  1e-6 * (1 + component(random)), distance(random));
      block.append(line, static_cast<std::size_t>(n));
      if (block.size() > (1 << 20)) {
        out << block;
        block.clear();
      }
    }
    out << block;
  }
  const RunResult plain = scratch.run("bandprofile-plain", {"0.01", "0.2"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string reference = scratch.read("stats-output");
  // Otherwise a fast run that wrote nothing would be compared with the plain run's file and pass.
  fs::remove(scratch.file("stats-output"));
  const RunResult fast = scratch.run("bandprofile.out", {"0.01", "0.2"});
  EXPECT_EQ(fast.status, 0) << fast.err;
  EXPECT_EQ(fast.out, plain.out);
  EXPECT_EQ(fast.err, "");
  EXPECT_EQ(scratch.read("stats-output"), reference);
  // Rows beyond the old 10,000,000 limit are counted too.
  long long binned = 0;
  std::sscanf(fast.out.c_str(), "\nStatistics from %lld", &binned);
  EXPECT_GT(binned, 10'000'000 * 0.3);
}

}  // namespace
}  // namespace vof::bandprofile::testing
