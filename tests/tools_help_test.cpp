// --help, -h and --version of the sample generator and the scripts, given
// as the only argument: text on standard output, exit 0, and the directory
// they run in (which holds every file the command would read or write) left
// exactly as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/standard_options.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using vof::test_support::read_file;
using vof::test_support::run_command;
using vof::test_support::RunResult;
using vof::test_support::ScratchDir;
using vof::test_support::write_file;

struct HelpCase {
  std::string command;  // in the build's bin/
  std::string argument;
  std::string name;  // for the test's name
};

void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.command << ' ' << c.argument; }

std::vector<HelpCase> help_cases() {
  std::vector<HelpCase> cases;
  for (const std::string command : {"vof-generate", "vof-distance", "vof-profile",
                                    "process-snapshots", "plot-profile", "plot-distances"}) {
    for (const auto& [argument, name] :
         {std::pair{"--help", "help"}, std::pair{"-h", "h"}, std::pair{"--version", "version"}}) {
      std::string test_name = command + "_" + name;
      for (char& c : test_name) c = (c == '-') ? '_' : c;
      cases.push_back({command, argument, test_name});
    }
  }
  return cases;
}

// Every regular file of `dir` with its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

class HelpAndVersion : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpAndVersion, AnswerAndTouchNothing) {
  const HelpCase& c = GetParam();
  ScratchDir dir;
  // What the commands read and write by default, each with bytes of its own.
  for (const char* file : {"input", "output", "ensemble", "stats-output", "input-to-sort",
                           "profile.png", "distances.png"}) {
    write_file(dir / file, std::string("kept ") + file + "\n");
  }
  const auto before = contents(dir.path());
  const RunResult run =
      run_command(dir.path(), {vof::test_support::bin_path(c.command), c.argument});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  if (c.argument == "--version") {
    // The same version as the programs'.
    EXPECT_EQ(run.out, c.command + " (vof-tools) " + std::string(vof::vof_tools_version) + "\n");
  } else {
    EXPECT_EQ(run.out.rfind("usage: " + c.command + " ", 0), 0u) << run.out;
    EXPECT_GT(run.out.size(), 80u) << "a help text says more than a usage line";
  }
  EXPECT_EQ(contents(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Tools, HelpAndVersion, ::testing::ValuesIn(help_cases()),
                         [](const ::testing::TestParamInfo<HelpCase>& case_info) {
                           return case_info.param.name;
                         });

}  // namespace
