// vof-distance end to end, in scratch directories: its files and lines
// against the plain stages formatted by the C library, the same bytes at
// every thread count, gapfinder.out's bits for the pairs both measure, and
// every way a run can refuse or fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/table_reader_plain.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "vof_distance/pipeline.h"

namespace vof::distance {
namespace {

using test_support::RunResult;
using test_support::ScratchDir;

constexpr const char* program = "vof-distance";

std::string exact_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

struct Row {
  double x, y, z, phase;
};

std::string table_text(const std::vector<Row>& rows) {
  std::string text;
  int i = 0;
  for (const Row& r : rows) {
    for (const double v : {r.x, r.y, r.z, double(i), 0.5, -double(i), 1e-3 * i, r.phase, 0.25}) {
      text += exact_text(v) + ' ';
    }
    text += '\n';
    ++i;
  }
  return text;
}

// What the run must print and write for the table in `path`: the plain
// stages (every row against every interface vector, stable_sort), the
// lines formatted by snprintf.
struct Expected {
  std::string out;
  std::string output;
};

Expected expected_for(const std::filesystem::path& path, double max_distance) {
  InputFile file(path.string());
  std::vector<double> values;
  read_numeric_table_plain(file, input_columns, [&](std::span<const double> row) {
    values.insert(values.end(), row.begin(), row.end());
  });
  const DistanceTable table = DistanceTable::packed(values.data(), values.size() / input_columns);
  const DistanceResult r = compute_distances_plain(table, max_distance);
  Expected e;
  char area[40];
  std::snprintf(area, sizeof area, "%g", r.area_total);
  e.out = "\nNumber of All Vectors: " + std::to_string(r.row_count) +
          "\nNumber of VOF vectors: " + std::to_string(r.vof_count) +
          "\n\nNearest Distances to VOF for " + std::to_string(r.row_count) +
          " Vectors Found\n\nInterface area total: " + area +
          "\nVectors of NaN phase (no distance): " + std::to_string(r.nan_phase_count) + "\n";
  for (const KeyIndex& pair : r.near) {
    char line[200];
    const std::size_t row = pair.index;
    std::snprintf(line, sizeof line, "%g %g %g %g %g\n", table.at(row, Column::u),
                  table.at(row, Column::v), table.at(row, Column::w), table.at(row, Column::weight),
                  pair.key);
    e.output += line;
  }
  return e;
}

void expect_runs_as_expected(const ScratchDir& scratch, const std::string& max_distance,
                             const std::string& what) {
  const Expected e = expected_for(scratch / "input", std::stod(max_distance));
  for (const int threads : {1, 2, 8}) {
    const RunResult r = scratch.run(program, {max_distance}, {.threads = threads});
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_EQ(r.out, e.out) << what << ", " << threads;
    EXPECT_EQ(scratch.read("output"), e.output) << what << ", " << threads;
  }
}

TEST(VofDistanceProgram, GeneratedFieldsAsThePlainStagesGiveThem) {
  for (const std::string grid : {"12x10x9", "30x20x25"}) {
    const ScratchDir scratch;
    const RunResult g = test_support::run_built(
        scratch.path(), "vof-generate",
        {"field", "--grid", grid, "--output", (scratch / "input").string()});
    ASSERT_EQ(g.status, 0) << g.err;
    for (const std::string max_distance : {"0.1", "0", "1e9"}) {
      expect_runs_as_expected(scratch, max_distance, grid + " " + max_distance);
    }
  }
}

TEST(VofDistanceProgram, AwkwardTablesAsThePlainStagesGiveThem) {
  std::mt19937_64 random(21);
  const auto pick = [&](std::initializer_list<double> values) {
    return values.begin()[random() % values.size()];
  };
  for (int round = 0; round < 8; ++round) {
    std::vector<Row> rows;
    const int n = 1 + static_cast<int>(random() % 4000);
    for (int i = 0; i < n; ++i) {
      // Coordinates on a coarse grid (ties, duplicates), a few NaN and infinite.
      const auto c = [&] {
        const int k = static_cast<int>(random() % 100);
        return k < 96 ? 0.5 * static_cast<double>(random() % 9) : pick({NAN, INFINITY, -INFINITY});
      };
      const double phase = round == 7 ? pick({1.0, -1.0})  // no interface at all
                                      : pick({1, 1, 1, -1, -1, -1, 0, 0.5, -0.0, NAN});
      rows.push_back({c(), c(), c(), phase});
    }
    const ScratchDir scratch;
    scratch.write("input", table_text(rows));
    expect_runs_as_expected(scratch, "1.5", "round " + std::to_string(round));
  }
}

TEST(VofDistanceProgram, NoInterfaceVectorWritesNothingAndWarns) {
  const ScratchDir scratch;
  scratch.write("input", table_text({{0, 0, 0, 1}, {1, 0, 0, -1}, {2, 0, 0, NAN}}));
  scratch.write("output", "old\n");
  const RunResult r = scratch.run(program, {"1e300"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scratch.read("output"), "");
  EXPECT_EQ(r.err.rfind("vof-distance: warning: no interface vector", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("Number of VOF vectors: 0\n"), std::string::npos);
  EXPECT_NE(r.out.find("Vectors of NaN phase (no distance): 1\n"), std::string::npos);
}

TEST(VofDistanceProgram, SameBitsAsGapfinderForThePairsBothMeasure) {
  // All rows at one z (one band, in every window); one phase-0 sample far
  // up sets gapfinder's x cut-off to -1000, so that it takes every row of
  // phase 0 as an interface vector, as vof-distance does. Each row is then
  // measured against the same vectors by both, with the same arithmetic:
  // the same lines, in orders that differ only among equal distances.
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Row> rows = {{-1000, 1000, 0.5, 0}};
  for (int i = 0; i < 3000; ++i) {
    rows.push_back({unit(random), unit(random), 0.5, i % 10 == 0 ? 0.0 : i % 2 ? 1.0 : -1.0});
  }
  const ScratchDir scratch;
  scratch.write("input", table_text(rows));
  ASSERT_EQ(scratch.run("gapfinder.out", {"1", "0.3", "0"}).status, 0);
  std::string gapfinder = scratch.read("output");
  ASSERT_EQ(scratch.run(program, {"0.3"}).status, 0);
  std::string ours = scratch.read("output");
  const auto sorted_lines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_GT(ours.size(), 1000u);
  EXPECT_EQ(sorted_lines(ours), sorted_lines(gapfinder));
}

TEST(VofDistanceProgram, NamedFilesAndFailuresThatKeepTheOldOutput) {
  const ScratchDir scratch;
  scratch.write("table.txt", table_text({{0, 0, 0, 0}, {0, 3, 4, 1}}));
  RunResult r = scratch.run(program, {"--input", "table.txt", "--output=near.txt", "9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch.read("near.txt"), "0 0.5 -0 0 0\n1 0.5 -1 0.001 5\n");
  EXPECT_FALSE(scratch.exists("output"));

  // A table that starts with text: status 1, the old output as it was.
  scratch.write("input", "x y z u v w weight phase area\n1 2 3 4 5 6 7 8 9\n");
  scratch.write("output", "old\n");
  r = scratch.run(program, {"1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("vof-distance: ", 0), 0u);
  EXPECT_EQ(scratch.read("output"), "old\n");
  // No input at all: status 1, no output made.
  const ScratchDir empty;
  r = empty.run(program, {"1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(empty.names(), std::vector<std::string>{});
}

TEST(VofDistanceProgram, BadArgumentsTouchNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"0.1", "0.2"},
      {"abc"},
      {"--to"},
      {"--to", "edges", "0.1"},
      {"--to", "cells", "--to", "cells", "0.1"},
      {"--frobnicate", "0.1"},
      {"--input", "", "0.1"},
      {"--output"},
  };
  for (const auto& arguments : cases) {
    const ScratchDir scratch;
    scratch.write("input", table_text({{0, 0, 0, 0}}));
    scratch.write("output", "old\n");
    const RunResult r = scratch.run(program, arguments);
    std::string what;
    for (const std::string& a : arguments) what += "[" + a + "] ";
    EXPECT_EQ(r.status, 2) << what << r.err;
    EXPECT_EQ(r.err.rfind("vof-distance: ", 0), 0u) << what << r.err;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(scratch.read("output"), "old\n") << what;
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"input", "output"})) << what;
  }
  const ScratchDir scratch;
  scratch.write("input", table_text({{0, 0, 0, 0}}));
  // Interface rows without a fraction (all of phase exactly 0) cannot place
  // a surface: a message, and the old output kept.
  scratch.write("output", "old\n");
  const RunResult no_fraction = scratch.run(program, {"--to", "surface", "1"});
  EXPECT_EQ(no_fraction.status, 1) << no_fraction.err;
  EXPECT_EQ(no_fraction.err.rfind("vof-distance: ", 0), 0u) << no_fraction.err;
  EXPECT_EQ(scratch.read("output"), "old\n");
  // A negative MAX_DISTANCE is a number, not an option: nothing is near.
  const RunResult negative = scratch.run(program, {"-1"});
  EXPECT_EQ(negative.status, 0);
  EXPECT_EQ(scratch.read("output"), "");
}

}  // namespace
}  // namespace vof::distance
