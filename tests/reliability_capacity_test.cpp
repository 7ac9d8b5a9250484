// Inputs beyond the sizes a fixed-capacity table would hold (10,000,000
// rows, 10,000 bands, 1,000,000 lines to sort) and a 100 MB single line,
// made in the test and never kept: each is read whole and gives the plain twin's
// bytes, or the result that the input's construction fixes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "tests/reliability_support.h"

namespace vof::reliability {
namespace {

const ProgramCase& case_of(const std::string& name) {
  for (const ProgramCase& p : program_cases())
    if (p.name == name) return p;
  throw std::runtime_error("no case " + name);
}

// Writes rows [0, n) through `line(i, buffer)` in large pieces.
void write_rows(const fs::path& path, const std::string& head, std::int64_t n,
                const std::function<int(std::int64_t, char*)>& line) {
  std::ofstream out(path, std::ios::binary);
  std::string text = head;
  char buffer[256];
  for (std::int64_t i = 0; i < n; ++i) {
    text.append(buffer, static_cast<std::size_t>(line(i, buffer)));
    if (text.size() > (8u << 20)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  ASSERT_TRUE(out.good());
}

// Runs the program and its twin on the same input file; both must succeed
// with the same standard output and files.
void expect_same_as_twin(const ProgramCase& p, const fs::path& input) {
  ScratchDir fast_dir;
  ScratchDir plain_dir;
  fs::create_symlink(input, fast_dir / p.input);
  fs::create_symlink(input, plain_dir / p.input);
  const RunResult fast = run_program(p, fast_dir.path());
  const RunResult plain = run_program(p, plain_dir.path(), {}, true);
  ASSERT_TRUE(fast.exited && fast.status == 0) << describe(fast);
  ASSERT_TRUE(plain.exited && plain.status == 0) << describe(plain);
  EXPECT_EQ(fast.out, plain.out);
  for (const std::string& out : p.outputs) {
    EXPECT_EQ(read_file(fast_dir / out), read_file(plain_dir / out)) << out;
  }
}

TEST(Capacity, BandprofileReadsMoreThanTenMillionRows) {
  const ProgramCase& p = case_of("bandprofile.out");
  ScratchDir dir;
  const std::int64_t rows = 10'000'001;
  // Every row lands in the zero bin with unit values: exact sums, zero spread.
  write_rows(dir / p.input, "", rows,
             [](std::int64_t, char* b) { return std::snprintf(b, 256, "1 1 1 1 0\n"); });
  const RunResult o = run_program(p, dir.path());
  ASSERT_TRUE(o.exited && o.status == 0) << describe(o);
  EXPECT_EQ(o.out, "\nStatistics from 10000001 vectors computed\n\n");
  const std::string stats = read_file(dir / "stats-output");
  EXPECT_NE(stats.find("\n0.000 10000001 1 1 1 0 0 0\n"), std::string::npos) << stats;
}

TEST(Capacity, GapfinderReadsMoreThanTenMillionRows) {
  ScratchDir dir;
  // Ten z levels, one row in a thousand on the interface.
  write_rows(dir / "input", "", 10'000'001, [](std::int64_t i, char* b) {
    const double x = static_cast<double>(i % 1000) * 0.001;
    const int phase = i % 1000 == 7 ? 0 : (i % 2 == 0 ? 1 : -1);
    return std::snprintf(b, 256, "%.3f %.4f %d 1 2 3 1 %d 0.5\n", x,
                         static_cast<double>(i % 977) * 0.01, static_cast<int>(i % 10), phase);
  });
  expect_same_as_twin(case_of("gapfinder.out"), dir / "input");
}

TEST(Capacity, GapfinderBuildsMoreThanTenThousandBands) {
  ScratchDir dir;
  // 20,001 interface rows one unit apart in z, each opening a band of its own.
  write_rows(dir / "input", "", 20'001, [](std::int64_t i, char* b) {
    return std::snprintf(b, 256, "1 %lld %lld 1 2 3 1 %d 0.25\n", static_cast<long long>(i % 13),
                         static_cast<long long>(i), i % 4 == 0 ? 1 : 0);
  });
  expect_same_as_twin(case_of("gapfinder.out"), dir / "input");
}

TEST(Capacity, KeyorderSortsMoreThanOneMillionLines) {
  ScratchDir dir;
  write_rows(dir / "input-to-sort", "2 key\n", 1'000'001, [](std::int64_t i, char* b) {
    return std::snprintf(b, 256, "line%lld %lld tail\n", static_cast<long long>(i),
                         static_cast<long long>((i * 7919) % 65536));
  });
  expect_same_as_twin(case_of("keyorder"), dir / "input-to-sort");
  const ProgramCase& p = case_of("keyorder");
  ScratchDir run_dir;
  fs::create_symlink(dir / "input-to-sort", run_dir / p.input);
  const RunResult o = run_program(p, run_dir.path());
  ASSERT_TRUE(o.exited && o.status == 0) << describe(o);
  std::ifstream sorted(run_dir / "sorted-ascending");
  std::string name;
  double key = 0;
  double previous = -1;
  std::string tail;
  std::int64_t lines = 0;
  while (sorted >> name >> key >> tail) {
    EXPECT_LE(previous, key);
    previous = key;
    ++lines;
  }
  EXPECT_EQ(lines, 1'000'001);
}

// One line of 100 MB: a single token for the table programs, one data line
// for keyorder.
TEST(Capacity, HundredMegabyteSingleLine) {
  for (const ProgramCase& p : program_cases()) {
    SCOPED_TRACE(p.name);
    ScratchDir dir;
    const std::string big(100u << 20, p.name == "keyorder" ? 'z' : '3');
    if (p.name != "keyorder") write_file(dir / "big", p.sample + big + " 1 2 3 4\n");
    if (p.name == "keyorder") write_file(dir / "big", "3 h\nb c 9\na " + big + " 2\n");
    expect_same_as_twin(p, dir / "big");
  }
}

}  // namespace
}  // namespace vof::reliability
