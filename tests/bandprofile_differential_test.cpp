// bandprofile.out against the plain reference bandprofile-plain on random
// ensembles full of awkward values: NaN and infinities of both signs,
// negative zeros, rows exactly on bin bounds, zero and negative weights,
// odd layouts and endings. Every byte must agree, for every thread count.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/awkward_ensemble.h"
#include "tests/support/scratch_dir.h"

namespace vof::bandprofile::testing {
namespace {

namespace fs = std::filesystem;
using test_support::EnsembleWriter;
using test_support::RunResult;
using test_support::ScratchDir;

struct Outcome {
  RunResult run;
  std::string stats;
  bool stats_exists;
};

Outcome run_in_fresh_directory(const std::string& program, const std::string& ensemble,
                               const std::vector<std::string>& arguments, int threads) {
  ScratchDir scratch;
  scratch.write("ensemble", ensemble);
  Outcome outcome{scratch.run(program, arguments, {.threads = threads}), "", false};
  outcome.stats_exists = fs::exists(scratch.file("stats-output"));
  if (outcome.stats_exists) outcome.stats = scratch.read("stats-output");
  return outcome;
}

// Standard error without the program names that start its lines.
std::string without_name(std::string err, const std::string& program) {
  const std::string prefix = program + ": ";
  for (std::size_t at = err.find(prefix); at != std::string::npos; at = err.find(prefix, at)) {
    err.erase(at, prefix.size());
  }
  return err;
}

void expect_same_as_plain(const std::string& ensemble, const std::vector<std::string>& arguments,
                          const std::string& what) {
  const Outcome plain = run_in_fresh_directory("bandprofile-plain", ensemble, arguments, 0);
  // A run fails, writing nothing, only on an ensemble that yields no row
  // because it starts with text.
  ASSERT_EQ(plain.stats_exists, plain.run.status == 0) << what << ": " << plain.run.err;
  for (int threads : {1, 2, 8}) {
    const Outcome fast = run_in_fresh_directory("bandprofile.out", ensemble, arguments, threads);
    const std::string where = what + ", " + std::to_string(threads) + " threads";
    EXPECT_EQ(fast.run.status, plain.run.status) << where;
    EXPECT_EQ(fast.run.out, plain.run.out) << where;
    EXPECT_EQ(without_name(fast.run.err, "bandprofile.out"),
              without_name(plain.run.err, "bandprofile-plain"))
        << where;
    EXPECT_EQ(fast.stats_exists, plain.stats_exists) << where;
    EXPECT_EQ(fast.stats, plain.stats) << where;
  }
}

TEST(BandprofileDifferential, RandomEnsemblesMatchThePlainReference) {
  const struct {
    const char* half_width;
    const char* scale;
  } arguments[] = {{"0.05", "1"},    {"0.01", "0.2"}, {"0", "1"},       {"-0.05", "1"},
                   {"0.05", "0"},    {"0.3", "2"},    {"inf", "1"},     {"nan", "1"},
                   {"1e-3", "0.05"}, {"0", "1"},      {"0.02", "-0.5"}, {"0.05", "1e-300"}};
  std::uint64_t seed = 1;
  for (const auto& a : arguments) {
    for (std::size_t rows : {0, 1, 7, 300, 4000}) {
      EnsembleWriter writer(seed++, std::atof(a.half_width), std::atof(a.scale));
      const std::string ensemble = writer.rows(rows) + writer.ending();
      expect_same_as_plain(ensemble, {a.half_width, a.scale},
                           std::string(a.half_width) + " " + a.scale + ", " + std::to_string(rows) +
                               " rows, seed " + std::to_string(seed - 1));
    }
  }
}

// More text than the fast reader takes in one block, so rows and tokens
// straddle block and chunk boundaries.
TEST(BandprofileDifferential, AnEnsembleOfSeveralBlocksMatchesThePlainReference) {
  EnsembleWriter writer(99, 0.01, 0.2);
  const std::string ensemble = writer.rows(700000) + "1 2 3 4 0.0001 end";
  ASSERT_GT(ensemble.size(), std::size_t{20} << 20);
  expect_same_as_plain(ensemble, {"0.01", "0.2"}, "large ensemble");
}

// One bin holding far more members than the others, in runs that fill and
// start the chunks of its store while the rows of other bins come between.
TEST(BandprofileDifferential, ACrowdedBinMatchesThePlainReference) {
  EnsembleWriter writer(123, 0.05, 1.0);
  writer.crowd_zero_bin(true);
  const std::string ensemble = writer.rows(200000);
  expect_same_as_plain(ensemble, {"0.05", "1"}, "crowded zero bin");
}

}  // namespace
}  // namespace vof::bandprofile::testing
