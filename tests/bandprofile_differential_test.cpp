// bandprofile.out against the literal reference bandprofile-plain on random
// ensembles full of awkward values: NaN and infinities of both signs,
// negative zeros, rows exactly on bin bounds, zero and negative weights,
// odd layouts and endings. Every byte must agree, for every thread count.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace vof::bandprofile::testing {
namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::ScratchDir;

const double fractions[] = {-0.74, -0.45, -0.25, -0.11, -0.04, 0.0, 0.04,
                            0.11,  0.22,  0.35,  0.5,   0.7,   0.95};

std::string exact_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string short_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

class EnsembleWriter {
 public:
  EnsembleWriter(std::uint64_t seed, double half_width, double scale)
      : random_(seed), half_width_(half_width), scale_(scale) {}

  std::string rows(std::size_t n) {
    std::string text;
    for (std::size_t r = 0; r < n; ++r) {
      for (int c = 0; c < 4; ++c) {
        text += c == 3 ? weight() : component();
        text += separator();
      }
      text += distance();
      text += random_() % 6 == 0 ? separator() : "\n";
    }
    return text;
  }

  // Most rows at distance zero (one bin takes them, over several chunks of
  // its store), the others as distance() gives them.
  void crowd_zero_bin(bool on) { crowd_zero_bin_ = on; }

  // What may follow the last row: nothing, a partial row, or text that
  // ends the reading.
  std::string ending() {
    static const char* endings[] = {"",         "1 2 3",     "1 2 3 4",  "abc\n",      "1 2 -\n",
                                    "1 2 +x",   "1e5x 2",    "infin 1",  "nan(x) 1 2", "0x 1 2",
                                    "\x01 2 3", "1 2 3 4 .", "  \n\n  ", "1 2 3 4 5e"};
    return endings[random_() % (sizeof endings / sizeof *endings)];
  }

 private:
  std::string pick(std::initializer_list<const char*> choices) {
    const std::size_t i = random_() % choices.size();
    return *(choices.begin() + i);
  }

  std::string special() {
    return pick({"nan", "-nan", "inf", "-inf", "NaN", "-Infinity", "-0", "0", "1e400", "-1e400",
                 "1e-400", "+3.5", "0x1p-3", "5e-324", "-5e-324", "1e-320", "1e308"});
  }

  std::string component() {
    const int kind = static_cast<int>(random_() % 40);
    if (kind == 0) return special();
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    if (kind < 10) return exact_text(value(random_) * 1e3);
    return short_text(value(random_));
  }

  std::string weight() {
    const int kind = static_cast<int>(random_() % 40);
    if (kind == 0) return special();
    if (kind < 4) return "0";
    if (kind < 6) return short_text(-std::uniform_real_distribution<double>(0, 1)(random_));
    return short_text(std::uniform_real_distribution<double>(1e-6, 2e-5)(random_));
  }

  std::string distance() {
    if (crowd_zero_bin_ && random_() % 4 != 0) return pick({"0", "-0", "0e0"});
    const int kind = static_cast<int>(random_() % 30);
    if (kind == 0) return special();
    if (kind < 3) return pick({"0", "-0", "0.0", "-0e5"});
    if (kind < 12) {
      // On a bound, as the placing rule forms it, or one step beside it.
      const int b = static_cast<int>(random_() % 13);
      const double centre = b == 5 ? 0.0 : fractions[b] * scale_;
      const double h = 1.1 * half_width_;
      double bound = random_() % 2 == 0 ? centre - h : centre + h;
      if (random_() % 3 == 0) bound = std::nextafter(bound, random_() % 2 ? HUGE_VAL : -HUGE_VAL);
      return exact_text(bound);
    }
    std::uniform_real_distribution<double> value(-0.9, 1.1);
    return short_text(value(random_) * (scale_ == 0 ? 1.0 : scale_));
  }

  std::string separator() { return pick({" ", " ", " ", "\n", "\t", "  ", "\r\n", " \n "}); }

  std::mt19937_64 random_;
  double half_width_;
  double scale_;
  bool crowd_zero_bin_ = false;
};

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

void expect_same_as_plain(const std::string& ensemble, const std::vector<std::string>& arguments,
                          const std::string& what) {
  const Outcome plain = run_in_fresh_directory("bandprofile-plain", ensemble, arguments, 0);
  ASSERT_TRUE(plain.stats_exists) << what << ": " << plain.run.err;
  for (int threads : {1, 2, 8}) {
    const Outcome fast = run_in_fresh_directory("bandprofile.out", ensemble, arguments, threads);
    const std::string where = what + ", " + std::to_string(threads) + " threads";
    EXPECT_EQ(fast.run.status, plain.run.status) << where;
    EXPECT_EQ(fast.run.out, plain.run.out) << where;
    EXPECT_EQ(fast.run.err, plain.run.err) << where;
    EXPECT_EQ(fast.stats, plain.stats) << where;
  }
}

TEST(BandprofileDifferential, RandomEnsemblesMatchThePlainReference) {
  const struct {
    const char* half_width;
    const char* scale;
  } arguments[] = {{"0.05", "1"},    {"0.01", "0.2"}, {"0", "1"},       {"-0.05", "1"},
                   {"0.05", "0"},    {"0.3", "2"},    {"inf", "1"},     {"nan", "1"},
                   {"1e-3", "0.05"}, {"abc", "1"},    {"0.02", "-0.5"}, {"0.05", "1e-300"}};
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
