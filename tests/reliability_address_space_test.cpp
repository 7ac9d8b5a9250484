// Runs under an address-space limit (`ulimit -v`, as some clusters set for
// every job): on the 1M-row generated sample, gapfinder.out and
// bandprofile.out succeed at 1, 4 and 15 threads under twice the peak
// resident memory of an unlimited run plus 256 MiB, with the bytes of the
// unlimited run.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability_support.h"

namespace vof::reliability {
namespace {

constexpr long limit_beyond_twice_resident_kib = 256 * 1024;

struct Measured {
  RunResult run;
  long peak_kib = 0;  // the program's peak resident memory (ru_maxrss from wait4)
};

// Runs bin/<program> through vof-measure in `dir`, its outputs to files
// beside the scratch directory's; the limit, if any, is the measure's and so
// the program's too.
Measured run_measured(const fs::path& dir, const std::string& program,
                      const std::vector<std::string>& arguments, int threads, long limit_kib) {
  std::vector<std::string> command = {
      "-C", dir.string(),     "-o", (dir / "stdout").string(), "-e", (dir / "stderr").string(),
      "--", bin_path(program)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Measured m;
  m.run =
      run_built({}, "vof-measure", command, {.threads = threads, .address_space_kib = limit_kib});
  std::istringstream words(m.run.out);
  std::string name;
  double wall = 0;
  int status = -1;
  words >> name >> wall >> name >> m.peak_kib >> name >> status;
  if (m.run.exited && m.run.status == 0) m.run.status = status;
  m.run.out = read_file(dir / "stdout");
  m.run.err = read_file(dir / "stderr");
  return m;
}

struct Sample {
  std::string program;
  std::string kind;  // vof-generate's workload
  std::string input;
  std::vector<std::string> outputs;
};

std::ostream& operator<<(std::ostream& out, const Sample& s) { return out << s.program; }

class AddressSpace : public ::testing::TestWithParam<Sample> {};

TEST_P(AddressSpace, TheSampleRunsUnderTwiceItsResidentMemoryPlus256MiB) {
  if (under_address_sanitizer()) GTEST_SKIP() << "the sanitizer's shadow needs the address space";
  const Sample& s = GetParam();
  const ScratchDir data("vof-address-space");
  const RunResult made =
      run_built(data.path(), "vof-generate", {s.kind, "--rows", "1000000", "--output", "sample"});
  ASSERT_TRUE(made.exited && made.status == 0) << describe(made);
  const std::vector<std::string> arguments = s.program == "gapfinder.out"
                                                 ? std::vector<std::string>{"0.01", "0.1", "0"}
                                                 : std::vector<std::string>{"0.01", "0.2"};
  std::vector<std::string> reference;  // the first unlimited run's outputs
  for (const int threads : {1, 4, 15}) {
    std::vector<std::string> results[2];
    long limit_kib = 0;
    for (int limited = 0; limited < 2; ++limited) {
      const ScratchDir dir("vof-address-space-run");
      fs::create_symlink(data / "sample", dir / s.input);
      const Measured m = run_measured(dir.path(), s.program, arguments, threads, limit_kib);
      ASSERT_TRUE(m.run.exited && m.run.status == 0)
          << s.program << " on " << threads << " threads under a limit of " << limit_kib
          << " KiB: " << describe(m.run);
      results[limited].push_back(m.run.out);
      for (const std::string& out : s.outputs) results[limited].push_back(read_file(dir / out));
      if (limited == 0) {
        ASSERT_GT(m.peak_kib, 0);
        limit_kib = 2 * m.peak_kib + limit_beyond_twice_resident_kib;
      }
    }
    EXPECT_TRUE(results[0] == results[1]) << s.program << ", " << threads << " threads";
    if (reference.empty()) reference = results[0];
    EXPECT_TRUE(results[0] == reference) << s.program << ", " << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AddressSpace,
    ::testing::Values(Sample{"gapfinder.out", "field", "input", {"output", "_Area_ULeye"}},
                      Sample{"bandprofile.out", "ensemble", "ensemble", {"stats-output"}}),
    [](const ::testing::TestParamInfo<Sample>& sample) {
      return sample.param.program == "gapfinder.out" ? std::string("gapfinder")
                                                     : std::string("bandprofile");
    });

}  // namespace
}  // namespace vof::reliability
