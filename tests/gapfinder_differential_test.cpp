// gapfinder.out at 1, 2 and 8 threads against gapfinder-plain, the plain
// algorithm: identical standard output, files, exit status and messages on
// random tables full of ties, NaNs, infinities and negative zeros.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gapfinder_run_support.h"

namespace vof::gapfinder::testing {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Outcome {
  RunResult result;
  std::string output;
  std::string area;
};

Outcome run_in(const ScratchDir& scratch, const std::string& program,
               const std::vector<std::string>& arguments, int threads) {
  Outcome o;
  o.result = scratch.run(program, arguments, {.threads = threads});
  o.output = scratch.read("output");
  o.area = scratch.read("_Area_ULeye");
  return o;
}

// Messages carry the program's own name; the rest must match.
std::string without_name(std::string err, const std::string& program) {
  const std::string prefix = program + ": ";
  for (std::size_t at = err.find(prefix); at != std::string::npos; at = err.find(prefix, at)) {
    err.erase(at, prefix.size());
  }
  return err;
}

void expect_same_runs(const ScratchDir& scratch, const std::vector<std::string>& arguments,
                      const std::string& what) {
  const Outcome plain = run_in(scratch, plain_program, arguments, 1);
  for (int threads : {1, 2, 8}) {
    const Outcome fast = run_in(scratch, fast_program, arguments, threads);
    EXPECT_EQ(fast.result.status, plain.result.status) << what << ", " << threads;
    EXPECT_EQ(fast.result.out, plain.result.out) << what << ", " << threads;
    EXPECT_EQ(without_name(fast.result.err, fast_program),
              without_name(plain.result.err, plain_program))
        << what << ", " << threads;
    EXPECT_EQ(fast.output, plain.output) << what << ", " << threads;
    EXPECT_EQ(fast.area, plain.area) << what << ", " << threads;
  }
}

// Values drawn from small sets, so that equal keys, equal z and equal
// distances are common, with the special values mixed in.
class RandomTable {
 public:
  explicit RandomTable(std::uint64_t seed) : random_(seed) {}

  double pick(std::initializer_list<double> values) {
    std::uniform_int_distribution<std::size_t> i(0, values.size() - 1);
    return values.begin()[i(random_)];
  }
  double coordinate() {
    if (chance(0.02)) return pick({nan_value, inf, -inf});
    if (chance(0.05)) return pick({0.0, -0.0});
    return std::uniform_int_distribution<int>(-8, 8)(random_) * 0.25;
  }
  double z() {
    if (chance(0.01)) return pick({nan_value, inf, -inf});
    // Levels, and values within and just beyond the band tolerance of them.
    const double level = std::uniform_int_distribution<int>(-3, 6)(random_) * 0.5;
    return level * pick({1.0, 1.0, 1.0, 1.00004, 1.00011, -1.0});
  }
  double phase() { return pick({-1, -1, 1, 1, 1, 0, 0, -0.0, 0.5, -0.25, nan_value}); }
  double any() {
    if (chance(0.03)) return pick({nan_value, inf, -inf, -0.0, 1e-300, 1e300});
    return std::uniform_real_distribution<double>(-2, 2)(random_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  std::size_t count(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(random_);
  }

  std::string text(std::size_t rows) {
    std::vector<InputRow> table;
    for (std::size_t i = 0; i < rows; ++i) {
      table.push_back(
          {coordinate(), coordinate(), z(), any(), any(), any(), any(), phase(), any()});
    }
    std::string text = table_text(table);
    // Sometimes a partial last row or text at the end.
    if (chance(0.2)) text += "1 2 3";
    if (chance(0.2)) text += pick({0, 1}) == 0 ? " end of table\n" : " 4 5 - 6\n";
    return text;
  }

 private:
  std::mt19937_64 random_;
};

TEST(GapfinderDifferential, RandomSmallTables) {
  RandomTable random(20240601);
  for (int trial = 0; trial < 30; ++trial) {
    const ScratchDir scratch;
    scratch.write("input", random.text(random.count(0, 400)));
    const std::string z_spacing =
        exact_text(random.pick({0.5, 0.45, 1.0, 0.0, -1.0, nan_value, 2e-5}));
    const std::string max_distance = exact_text(random.pick({0.5, 1.0, 3.0, 0.0, 1e9, -1.0}));
    expect_same_runs(scratch, {z_spacing, max_distance, "0"},
                     "trial " + std::to_string(trial) + " " + z_spacing + " " + max_distance);
  }
}

// Positions on a decimal lattice, each written a different way ("0.3",
// ".30", "3e-1", "30E-2", "30000000e-8", sixteen fraction digits): read right, the spellings of one
// value are one double, so the distances tie and the quicksort's order of equal keys decides the
// output's order; a conversion that read one spelling a unit in the last place off would reorder
// the rows (u numbers them).
TEST(GapfinderDifferential, OneValueInManySpellingsIsOneNumber) {
  std::mt19937_64 random(20270104);
  std::uniform_int_distribution<int> tenths(0, 12);
  std::uniform_int_distribution<int> form(0, 6);
  const auto spelled = [&](int m) {  // m tenths
    const std::string digits = std::to_string(m);
    switch (form(random)) {
      case 0:
        return std::to_string(m / 10) + "." + std::to_string(m % 10);
      case 1:
        return (m / 10 == 0 ? std::string() : std::to_string(m / 10)) + "." +
               std::to_string(m % 10) + "0";
      case 2:
        return digits + "e-1";
      case 3:
        return digits + "0E-2";
      case 4:
        return "0" + digits + "00e-3";
      case 5:  // eight integer digits
        return digits + "0000000e-8";
      default:  // sixteen fraction digits
        return std::to_string(m / 10) + "." + std::to_string(m % 10) + "000000000000000";
    }
  };
  for (int trial = 0; trial < 4; ++trial) {
    std::string text;
    for (int row = 0; row < 400; ++row) {
      const int phase = row % 4 == 0 ? 0 : (row % 2 == 0 ? 1 : -1);
      text += spelled(tenths(random)) + " " + spelled(tenths(random)) + " " +
              spelled(tenths(random) / 4 * 4) + " " + std::to_string(row) + " 0 0 1 " +
              std::to_string(phase) + " " + spelled(tenths(random)) + "\n";
    }
    const ScratchDir scratch;
    scratch.write("input", text);
    expect_same_runs(scratch, {"0.4", "1e9", "0"}, "trial " + std::to_string(trial));
  }
}

TEST(GapfinderDifferential, GeneratedField) {
  for (const bool shuffled : {false, true}) {
    const ScratchDir scratch;
    ASSERT_GT(generate_field(scratch, 120000, 7, shuffled), 100000);
    expect_same_runs(scratch, {"0.0232558139", "0.1", "0"}, shuffled ? "shuffled" : "in order");
  }
}

TEST(GapfinderDifferential, MoreThanTenThousandBands) {
  // Interface vectors at 12,000 distinct z levels, one band each, with rows
  // of both phases between them.
  const ScratchDir scratch;
  std::vector<InputRow> rows;
  for (int level = 0; level < 12000; ++level) {
    const double z = 1.0 + level * 0.001;
    rows.push_back({0.5, 1, z, 1, 2, 3, 4, 0, 0.25});
    rows.push_back({0.25, 0.5, z + 0.0004, 5, 6, 7, 8, level % 2 == 0 ? 1.0 : -1.0, 0});
  }
  scratch.write("input", table_text(rows));
  expect_same_runs(scratch, {"0.001", "0.3", "0"}, "12000 bands");
  const std::string out = scratch.read("_Area_ULeye");
  EXPECT_EQ(out.substr(out.find(' ')), " 3000");
}

}  // namespace
}  // namespace vof::gapfinder::testing
