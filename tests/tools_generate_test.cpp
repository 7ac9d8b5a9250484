// The sample generator: same bytes for the same arguments whatever the
// thread count, shuffling only reorders rows, and each mode's rows have the
// shape their reader relies on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"
#include "tools/generate/ensemble_model.h"
#include "tools/generate/field_model.h"
#include "tools/generate/generate.h"
#include "tools/generate/options.h"
#include "tools/generate/row_order.h"
#include "tools/generate/shape_grid.h"
#include "tools/generate/shape_model.h"

namespace vof::generate {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::ScratchDir;

// Splits at newlines. The newline that ends the text adds no empty last line, so the size of the
// result is the number of rows; an empty text gives an empty list.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Options parse(std::vector<std::string_view> args) { return parse_options(args); }

// Writes one sample to a file in a directory of its own and returns its bytes. The sink is closed,
// and its scope ended, before the file is read, so that the text compared is the whole sample.
std::string sample(const Options& options, int threads) {
  ScratchDir dir;
  {
    TextSink sink((dir / "sample").string());
    write_sample(options, sink, threads);
    sink.close();
  }
  return read_file(dir / "sample");
}

// Reading stops at the first word that is not a number: "1 2 x 4" gives two values. A check of the
// count therefore also checks that the fields before it are numeric.
std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> values;
  std::istringstream in(line);
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// Small requests of every mode, a few rows more than one chunk of work so
// that several threads really share the formatting.
const std::vector<std::vector<std::string_view>> requests = {
    {"field", "--grid", "40x31x30"},
    {"field", "--grid", "40x31x30", "--shuffle", "--seed", "9"},
    {"ensemble", "--rows", "70001"},
    {"ensemble", "--rows", "70001", "--shuffle"},
    {"input-to-sort", "--rows", "70001", "--seed", "3"},
    {"input-to-sort", "--rows", "70001", "--shuffle"},
};

// One thread runs twice, so that a sample that differs from run to run is told apart from one that
// depends on the thread count. The check for an empty text keeps the comparisons from passing on
// nothing.
TEST(Generate, SameArgumentsGiveSameBytesForAnyThreadCount) {
  for (const auto& request : requests) {
    const Options options = parse(request);
    const std::string one = sample(options, 1);
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, sample(options, 1)) << request[0];
    EXPECT_EQ(one, sample(options, 2)) << request[0];
    EXPECT_EQ(one, sample(options, 13)) << request[0];
  }
}

TEST(Generate, AnotherSeedGivesOtherRows) {
  for (std::string_view mode : {"field", "ensemble", "input-to-sort"}) {
    std::vector<std::string_view> a = {mode, "--rows", "20000", "--seed", "1"};
    std::vector<std::string_view> b = {mode, "--rows", "20000", "--seed", "2"};
    EXPECT_NE(sample(parse(a), 4), sample(parse(b), 4)) << mode;
  }
}

// Before sorting the two lists must differ, after it they must be equal. Together this shows that
// only the order changed, and repeated rows are counted as often as they occur.
TEST(Generate, ShuffleReordersTheSameRows) {
  for (std::string_view mode : {"field", "ensemble", "input-to-sort"}) {
    std::vector<std::string_view> plain = {mode, "--rows", "30000", "--seed", "5"};
    std::vector<std::string_view> shuffled = {mode, "--rows", "30000", "--seed", "5", "--shuffle"};
    auto a = lines_of(sample(parse(plain), 3));
    auto b = lines_of(sample(parse(shuffled), 3));
    ASSERT_EQ(a.size(), b.size()) << mode;
    EXPECT_NE(a, b) << mode;
    if (mode == "input-to-sort") {
      EXPECT_EQ(a.front(), b.front()) << "the header stays first";
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << mode;
  }
}

// Sorted, the order must be exactly 0 to count - 1, which rules out both gaps and repeats. The
// counts 0 to 3 cover the lengths where there is little or nothing to swap.
TEST(Generate, ShuffledOrderIsAPermutation) {
  for (std::uint64_t count : {0, 1, 2, 3, 1000, 65537}) {
    auto order = shuffled_order(count, 77);
    ASSERT_EQ(order.size(), count);
    std::vector<std::uint64_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(sorted[i], i);
    // A random permutation leaves about one element in place whatever its length, so a limit of
    // count / 50 is generous: 20 for 1000 elements. For the counts below 50 it would be 0, which
    // no result could stay under.
    if (count > 100) {
      std::size_t fixed = 0;
      for (std::uint64_t i = 0; i < count; ++i) fixed += order[i] == i;
      EXPECT_LT(fixed, count / 50) << "hardly shuffled";
    }
  }
  EXPECT_EQ(shuffled_order(5000, 1), shuffled_order(5000, 1));
  EXPECT_NE(shuffled_order(5000, 1), shuffled_order(5000, 2));
}

// The distance tool's x cut-off rule, applied to generated rows in file
// order: mean less half the population standard deviation of the x of the
// rows with phase 0 in the upper third of the y range.
TEST(Generate, FieldGivesAFiniteXCutoffThatCutsTheInterface) {
  const Grid grid{60, 50, 40};
  std::vector<FieldRow> rows;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(grid.rows()); ++i) {
    rows.push_back(field_row(grid, 1, i));
  }
  double y_min = 123456789, y_max = -123456789;
  for (const auto& r : rows) {
    if (y_min > r.y) y_min = r.y;
    if (!(y_max > r.y)) y_max = r.y;
  }
  // This is y_min plus two thirds of the range: with y from 0 to 1 it gives 2/3 + 0, about 0.667.
  const double y_cutoff = (y_max + y_max) / 3 + y_min / 3;
  std::vector<double> selected;
  for (const auto& r : rows) {
    // The comparison with 0 is exact, so interface cells with a fractional phase have no part in
    // the mean or the deviation.
    if (r.y >= y_cutoff && r.phase == 0) selected.push_back(r.x);
  }
  // With no row selected the divisions below would be 0 / 0 and the cut-off not a number; a
  // handful of rows would make it a poor measure.
  ASSERT_GT(selected.size(), 10u);
  double sum = 0, squares = 0;
  for (double x : selected) sum += x;
  const double mean = sum / static_cast<double>(selected.size());
  for (double x : selected) squares += (x - mean) * (x - mean);
  // For example, x values of 0.2 and 0.6 have mean 0.4 and deviation 0.2, which puts the cut-off
  // at 0.3.
  const double x_cutoff = mean - std::pow(squares / static_cast<double>(selected.size()), 0.5) / 2;
  ASSERT_TRUE(std::isfinite(x_cutoff));

  std::size_t interface_cells = 0, kept = 0, fractional = 0;
  std::set<double> kept_layers;
  for (const auto& r : rows) {
    // Pure cells hold exactly 1 or -1 and have no interface area. The others count as interface,
    // and by the limits below fewer than a tenth of those may have a phase other than 0.
    if (r.phase == 1 || r.phase == -1) {
      EXPECT_EQ(r.area, 0.0);
      continue;
    }
    ++interface_cells;
    EXPECT_GT(r.area, 0.0);
    EXPECT_GT(r.phase, -1.0);
    EXPECT_LT(r.phase, 1.0);
    fractional += r.phase != 0;
    if (r.x >= x_cutoff) {
      ++kept;
      // The set compares z exactly, so the rows of one layer must carry the very same double; a
      // rounding difference would count as a further layer and break the check against nz.
      kept_layers.insert(r.z);
    }
  }
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, interface_cells) << "the cut-off keeps only part of the interface";
  EXPECT_GT(fractional, 0u);
  EXPECT_LT(fractional, interface_cells / 10);
  EXPECT_EQ(kept_layers.size(), static_cast<std::size_t>(grid.nz)) << "every z layer is a band";
}

TEST(Generate, FieldRowsAreTheGridWithLiquidBelowAndGasAbove) {
  const Grid grid{8, 20, 5};
  std::map<std::pair<double, double>, std::vector<FieldRow>> columns;
  double weights = 0;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(grid.rows()); ++i) {
    const FieldRow r = field_row(grid, 4, i);
    // Cells are grouped by exact x and z and stay in row order. The grid of 8 x 20 x 5 must give 8
    // * 5 = 40 columns of 20 cells.
    columns[{r.x, r.z}].push_back(r);
    weights += r.weight;
  }
  EXPECT_EQ(columns.size(), 40u);
  EXPECT_NEAR(weights, 1.0, 1e-12) << "cell volumes fill the unit cube";
  for (const auto& [where, cells] : columns) {
    ASSERT_EQ(cells.size(), 20u);
    // Up each column: liquid, then the cut cells, then gas.
    std::string kinds;
    for (const auto& c : cells) kinds += c.phase == 1 ? 'L' : c.phase == -1 ? 'G' : 'I';
    const auto first_cut = kinds.find('I');
    ASSERT_NE(first_cut, std::string::npos) << kinds;
    const auto last_cut = kinds.rfind('I');
    EXPECT_EQ(kinds.find_first_not_of('L'), first_cut) << kinds;
    EXPECT_EQ(kinds.find_last_not_of('G'), last_cut) << kinds;
    EXPECT_EQ(kinds.substr(first_cut, last_cut - first_cut + 1).find_first_not_of('I'),
              std::string::npos)
        << kinds;
  }
}

TEST(Generate, FieldArgumentsFollowTheGrid) {
  const FieldArguments a = field_arguments(Grid{216, 215, 215});
  // The first value is 1 / 215, the spacing for 215 layers, in nine significant digits; likewise
  // 40 layers give 0.025 below.
  EXPECT_EQ(arguments_line(a), "0.00465116279 0.1 0.005 0.1");
  EXPECT_EQ(field_arguments(Grid{10, 10, 40}).z_spacing, 0.025);
  // A row count is a target, not a promise: 216 * 215 * 215 is 9984600, nearer to ten million than
  // 216 * 216 * 215, which is 10031040. One million is 100 cubed and is met exactly.
  const Grid g = grid_for_rows(10000000);
  EXPECT_EQ(g.nx, 216);
  EXPECT_EQ(g.ny, 215);
  EXPECT_EQ(g.nz, 215);
  EXPECT_EQ(grid_for_rows(1000000).rows(), 1000000);
}

TEST(Generate, EnsembleDistancesAscendWithinReachWithZerosAtTheInterface) {
  const std::string text = sample(parse({"ensemble", "--rows", "50000"}), 4);
  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 50000u);
  // Starting at the lower limit makes the ascending check hold the first row to the reach as well.
  // Equal neighbours are allowed, since the rows at the interface all have distance 0.
  double previous = -ensemble_reach;
  std::size_t zeros = 0;
  for (const auto& line : lines) {
    const auto v = numbers_of(line);
    ASSERT_EQ(v.size(), 5u) << line;
    EXPECT_GT(v[3], 0.0) << "weight";
    EXPECT_GE(v[4], previous) << line;
    EXPECT_LE(std::fabs(v[4]), ensemble_reach);
    zeros += v[4] == 0.0;
    previous = v[4];
  }
  EXPECT_GT(zeros, 100u);
  EXPECT_LT(zeros, 5000u);
}

TEST(Generate, SortTableHasKeyColumnThreeWithRepeatedKeys) {
  const auto lines = lines_of(sample(parse({"input-to-sort", "--rows", "20000"}), 2));
  ASSERT_EQ(lines.size(), 20001u);
  EXPECT_EQ(lines[0].substr(0, 2), "3 ");
  std::map<std::string, int> keys;
  bool exponent = false, negative = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string id, group, key;
    in >> id >> group >> key;
    char* end = nullptr;
    std::strtod(key.c_str(), &end);
    EXPECT_EQ(*end, '\0') << lines[i];
    EXPECT_LT(lines[i].size(), 100u);
    // Keys are counted by their text, not their value, so "7" and "7.0" would be two keys. The
    // lookup of "7" after the loop gives 0 if that key never came up, and the check then fails.
    ++keys[key];
    exponent = exponent || key.find('e') != std::string::npos;
    negative = negative || key[0] == '-';
  }
  EXPECT_TRUE(exponent);
  EXPECT_TRUE(negative);
  EXPECT_GT(keys["7"], 40) << "small integers repeat";
}

TEST(Generate, SortTableLineBytesPadsLinesAndKeepsTheirFields) {
  const auto plain = lines_of(sample(parse({"input-to-sort", "--rows", "5000"}), 2));
  // The widths run from one that leaves little room for a note to 999, the largest the options
  // accept; 1000 is refused in the options test below.
  for (const int bytes : {20, 46, 120, 999}) {
    const std::string width = std::to_string(bytes);
    const auto padded =
        lines_of(sample(parse({"input-to-sort", "--rows", "5000", "--line-bytes", width}), 3));
    ASSERT_EQ(padded.size(), plain.size()) << bytes;
    EXPECT_EQ(padded[0], plain[0]) << "the header stays as it is";
    for (std::size_t i = 1; i < plain.size(); ++i) {
      const std::string& line = padded[i];
      ASSERT_EQ(line.substr(0, plain[i].size()), plain[i]) << bytes;
      // A note needs at least a space and one letter, and the newline counts too. With 46 bytes, a
      // line of 43 characters just has room (43 + 3 = 46), while one of 44 stays as it is.
      if (plain[i].size() + 3 > static_cast<std::size_t>(bytes)) {
        EXPECT_EQ(line, plain[i]) << "no room for a note word";
        continue;
      }
      // getline drops the newline that the line length counts.
      EXPECT_EQ(line.size() + 1, static_cast<std::size_t>(bytes)) << line;
      const std::string note = line.substr(plain[i].size());
      EXPECT_EQ(note[0], ' ');
      EXPECT_EQ(note.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 1), std::string::npos) << note;
    }
  }
}

TEST(GenerateOptions, AcceptsEachModeWithItsSizes) {
  const Options field = parse({"field", "--grid", "216x215x215", "--seed", "4", "--shuffle"});
  EXPECT_EQ(field.mode, Mode::field);
  ASSERT_TRUE(field.grid.has_value());
  EXPECT_EQ(field.grid->rows(), 9984600);
  EXPECT_EQ(field.seed, 4u);
  EXPECT_TRUE(field.shuffle);
  EXPECT_EQ(field.output, "input");
  EXPECT_EQ(parse({"ensemble", "--rows", "10"}).output, "ensemble");
  EXPECT_EQ(parse({"input-to-sort", "--rows", "10", "-o", "-"}).output, "-");
  EXPECT_EQ(data_rows(parse({"field", "--rows", "1000000"})), 1000000u);
  EXPECT_TRUE(parse({"--help"}).help);
  const Options shape =
      parse({"shape", "--shape", "wave", "--cells", "5", "--stretch", "--distances", "d"});
  EXPECT_EQ(shape.mode, Mode::shape);
  EXPECT_EQ(shape.output, "input");
  // The shape grid has four times the cells value along each side, so 5 gives 20 per side and 8000
  // rows.
  EXPECT_EQ(data_rows(shape), 20u * 20u * 20u);
}

TEST(GenerateOptions, RejectsWhatCannotBeGenerated) {
  // Besides malformed numbers, these are options given to a mode that does not take them, sizes
  // just outside their limits (cells 0 and 101, line bytes 0 and 1000), and a distances file with
  // the name of the shape's default output.
  const std::vector<std::vector<std::string_view>> bad = {
      {},
      {"mesh", "--rows", "10"},
      {"field"},
      {"field", "--rows", "10", "--grid", "2x3x4"},
      {"field", "--grid", "10x10"},
      {"field", "--grid", "10x10x"},
      {"field", "--grid", "axbxc"},
      {"ensemble"},
      {"ensemble", "--grid", "3x3x3"},
      {"ensemble", "--rows", "0"},
      {"ensemble", "--rows", "-5"},
      {"ensemble", "--rows", "12k"},
      {"ensemble", "--rows"},
      {"ensemble", "--rows", "5", "--seed", "x"},
      {"ensemble", "--rows", "5", "--colour"},
      {"field", "--rows", "5", "-o", "-", "--print-arguments"},
      {"ensemble", "--rows", "5", "--print-arguments"},
      {"input-to-sort", "--rows", "5", "--line-bytes", "0"},
      {"input-to-sort", "--rows", "5", "--line-bytes", "1000"},
      {"input-to-sort", "--rows", "5", "--line-bytes", "-4"},
      {"ensemble", "--rows", "5", "--line-bytes", "46"},
      {"shape"},
      {"shape", "--cells", "0"},
      {"shape", "--cells", "101"},
      {"shape", "--shape", "cube", "--cells", "5"},
      {"shape", "--cells", "5", "--rows", "10"},
      {"shape", "--cells", "5", "--shuffle"},
      {"shape", "--cells", "5", "--distances", "input"},
      {"field", "--rows", "5", "--stretch"},
      {"field", "--rows", "5", "--shape", "wave"},
      {"ensemble", "--rows", "5", "--distances", "d"},
  };
  for (const auto& args : bad) {
    EXPECT_THROW(parse(args), ToolError) << (args.empty() ? "(none)" : args[0]);
  }
  // Parsing and counting sit in the same expression, so the error may come from either of them.
  EXPECT_THROW(data_rows(parse({"field", "--grid", "10x2x10"})), ToolError);
}

// The volume of n . p <= c in the unit cube (n > 0): the signed sum over
// the corners v of max(0, c - n . v)^3 / (6 n0 n1 n2).
double corner_sum_volume(const double (&n)[3], double c) {
  // The three lowest bits of v are the corner's coordinates: v = 5 is (1, 0, 1), with two ones and
  // so a plus sign. For n = (1, 1, 1) and c = 1.5 the sum is 3.375 - 3 * 0.125 = 3, and 3 / 6
  // gives half the cube. A zero component of n would divide by zero.
  double sum = 0.0;
  for (int v = 0; v < 8; ++v) {
    const double at = n[0] * (v & 1) + n[1] * ((v >> 1) & 1) + n[2] * ((v >> 2) & 1);
    const double reach = std::max(c - at, 0.0);
    const int ones = (v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1);
    sum += (ones % 2 == 0 ? 1.0 : -1.0) * reach * reach * reach;
  }
  return sum / (6.0 * n[0] * n[1] * n[2]);
}

TEST(GenerateShape, FractionsAddUpToTheShapesVolume) {
  const double length = std::sqrt(14.0);
  const double n[3] = {1.0 / length, 2.0 / length, 3.0 / length};
  // The offset is that of the plane through the cube's centre, moved by 0.0137 along the unit
  // normal, so the expected volume is a little over one half.
  const double plane = corner_sum_volume(n, 0.5 * (n[0] + n[1] + n[2]) + 0.0137);
  const struct {
    ShapeKind kind;
    double volume;
  } cases[] = {{ShapeKind::plane, plane},
               {ShapeKind::sphere, 4.0 / 3.0 * std::acos(-1.0) * 0.25 * 0.25 * 0.25},
               {ShapeKind::wave, 0.5}};  // the wave's mean height, over whole periods
  for (const auto& c : cases) {
    for (const bool stretched : {false, true}) {
      const ShapeSample sample = shape_sample(c.kind, 3, stretched);
      double volume = 0.0;
      double cells = 0.0;
      for (std::uint64_t r = 0; r < shape_rows(sample); ++r) {
        const ShapeRow row = shape_row(sample, r);
        // Phase runs from -1 to 1, so half of phase + 1 is the filled fraction: a phase of 0 adds
        // half the cell's volume.
        volume += 0.5 * (row.phase + 1.0) * row.weight;
        cells += row.weight;
        ASSERT_GE(row.phase, -1.0);
        ASSERT_LE(row.phase, 1.0);
        // Clear of the interface: exactly full or empty, on the side its distance says.
        const double d = shape_signed_distance(c.kind, row.x, row.y, row.z);
        // The right side is the diagonal of a cube with the cell's volume. Nearer to the interface
        // than that a cell may be cut, so its phase is held only to the range above.
        if (std::fabs(d) > std::sqrt(3.0) * std::cbrt(row.weight)) {
          ASSERT_EQ(row.phase, d > 0.0 ? 1.0 : -1.0);
        }
      }
      EXPECT_NEAR(cells, 1.0, 1e-12);
      EXPECT_NEAR(volume, c.volume, 1e-9) << shape_name(c.kind) << stretched;
    }
  }
}

TEST(GenerateShape, StretchedWidthsSwingByUpToAFifth) {
  EXPECT_NEAR(largest_width_ratio(shape_grid(44, false)), 1.0, 1e-12);
  for (const int cells : {20, 44, 88}) {
    const double ratio = largest_width_ratio(shape_grid(cells, true));
    // The lower limit matters as much as the upper one: without it, a grid whose stretching had no
    // effect would pass with a ratio of 1.
    EXPECT_GT(ratio, 1.15);
    EXPECT_LE(ratio, 1.2);
  }
}

TEST(GenerateShape, DistancesFollowTheShapes) {
  // The sphere's centre and radius, the plane's foot, the wave's crest.
  EXPECT_NEAR(shape_signed_distance(ShapeKind::sphere, 0.5131, 0.4923, 0.5043), 0.25, 1e-15);
  // Distances are positive inside: this point is 0.4 from the centre, and 0.25 - 0.4 = -0.15.
  EXPECT_NEAR(shape_signed_distance(ShapeKind::sphere, 0.5131, 0.4923, 0.9043), -0.15, 1e-15);
  const double length = std::sqrt(14.0);
  // On the diagonal n . p is t * 6 / length, so the offset of 0.0137 moves t from 0.5 to about
  // 0.5085.
  const double foot = 0.5 + 0.0137 / (6.0 / length);  // where (t, t, t) meets the plane
  EXPECT_NEAR(shape_signed_distance(ShapeKind::plane, foot, foot, foot), 0.0, 1e-15);
  // Since acos(0) is a quarter turn, this solves 2 pi x + 0.3 = pi / 2 for x, about 0.202. The
  // crest lies at y = 0.6, so the points at 0.5 and 0.7 are 0.1 below and above it.
  const double crest = (std::acos(0.0) - 0.3) / (4.0 * std::acos(0.0));
  // Under the crest, closer than its radius of curvature (about 0.25).
  EXPECT_NEAR(shape_signed_distance(ShapeKind::wave, crest, 0.5, 0.5), 0.1, 1e-9);
  EXPECT_NEAR(shape_signed_distance(ShapeKind::wave, crest, 0.7, 0.5), -0.1, 1e-9);
}

TEST(GenerateShape, SameBytesForAnyThreadCountAndADistanceALine) {
  const Options options = parse({"shape", "--shape", "sphere", "--cells", "3"});
  EXPECT_EQ(sample(options, 1), sample(options, 5));
  const std::vector<std::string> lines = lines_of(sample(options, 3));
  ASSERT_EQ(lines.size(), 12u * 12u * 12u);
  EXPECT_EQ(numbers_of(lines[0]).size(), 9u);
  ScratchDir dir;
  const std::string input = (dir / "input").string();
  const std::string distances = (dir / "d").string();
  // The distances go to a second file, which the sample helper does not handle, so the rest of
  // this test runs the built program through the shell.
  const std::string program = std::string(VOF_BIN_DIR) + "/vof-generate";
  const std::string command = program + " shape --cells 3 --stretch --output " + input +
                              " --distances " + distances + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::string> rows = lines_of(read_file(input));
  const std::vector<std::string> values = lines_of(read_file(distances));
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<double> row = numbers_of(rows[r]);
    const double d = std::stod(values[r]);
    // Line r of the distances belongs to row r, whose eighth value is the phase. Cut cells are
    // passed over, and only full and empty ones must agree in sign with their distance.
    if (row[7] == 1.0 || row[7] == -1.0) {
      EXPECT_EQ(d > 0.0, row[7] > 0.0) << r;
    }
  }
}

}  // namespace
}  // namespace vof::generate
