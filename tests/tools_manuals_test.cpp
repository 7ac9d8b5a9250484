// The manual pages render without a single warning, each carries the
// sections a reader looks for, and an install puts every page where man finds
// it under the command's own name.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path docs = fs::path(VOF_SOURCE_DIR) / "docs";
const fs::path build_dir = fs::path(VOF_BIN_DIR).parent_path();

// The commands that an install puts on the PATH, each with a page of its name.
constexpr std::array<const char*, 10> commands = {
    "gapfinder.out",     "bandprofile.out", "keyorder",       "vof-generate", "vof-distance",
    "process-snapshots", "plot-profile",    "plot-distances", "vof-import",   "vof-profile"};
// The three programs' pages also describe their files and their bad input.
constexpr std::array<const char*, 4> programs = {"gapfinder.out", "bandprofile.out", "keyorder",
                                                 "vof-distance"};

fs::path page_of(const std::string& command) { return docs / (command + ".1"); }

using vof::test_support::read_file;
using vof::test_support::RunResult;

// Runs a shell command and collects what it prints (standard error included).
RunResult run(const std::string& command) {
  return vof::test_support::run_shell(command, {.merge_error_output = true});
}

bool have(const std::string& program) {
  return run("command -v " + program + " >/dev/null").status == 0;
}

TEST(Manuals, GroffFindsNothingToWarnAbout) {
  if (!have("groff")) GTEST_SKIP() << "groff is not installed";
  for (const char* page : commands) {
    const std::string file = vof::test_support::shell_quoted(page_of(page).string());
    const RunResult lint = run("groff -ww -z -man " + file);
    EXPECT_EQ(lint.status, 0) << page;
    EXPECT_EQ(lint.out, "") << page;
    // man-db's own run adds the preprocessors and warns about undefined strings.
    if (have("man")) {
      const RunResult shown = run("LC_ALL=C MANWIDTH=80 man --warnings -l " + file + " >/dev/null");
      EXPECT_EQ(shown.out, "") << page;
    }
  }
}

TEST(Manuals, EachPageHasTheSectionsOfAManual) {
  for (const char* page : commands) {
    const std::string text = read_file(page_of(page));
    ASSERT_FALSE(text.empty()) << page;
    for (const char* section :
         {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH EXIT STATUS", ".SH EXAMPLE"}) {
      EXPECT_NE(text.find(section), std::string::npos) << page << " lacks " << section;
    }
  }
  for (const char* page : programs) {
    const std::string text = read_file(page_of(page));
    for (const char* section : {".SH FILES", ".SH BAD INPUT"}) {
      EXPECT_NE(text.find(section), std::string::npos) << page << " lacks " << section;
    }
  }
}

// The pages are of one release: each carries the same date in its title line.
TEST(Manuals, EveryPageCarriesOneDate) {
  std::set<std::string> dates;
  for (const char* page : commands) {
    const std::string text = read_file(page_of(page));
    const std::size_t open = text.find('"');
    const std::size_t close = text.find('"', open + 1);
    ASSERT_EQ(text.rfind(".TH ", 0), 0u) << page;
    ASSERT_LT(close, text.find('\n')) << page << ": no date in the title line";
    dates.insert(text.substr(open + 1, close - open - 1));
  }
  EXPECT_EQ(dates.size(), 1u) << "dates: " << ::testing::PrintToString(dates);
}

// What `make install` does, into a scratch prefix: every command lands in
// bin/ and `man COMMAND` finds the page that names it.
TEST(Manuals, InstallPutsEveryPageWhereManFindsIt) {
  vof::test_support::ScratchDir prefix;
  const RunResult install =
      run("cmake --install " + vof::test_support::shell_quoted(build_dir.string()) + " --prefix " +
          vof::test_support::shell_quoted(prefix.path().string()));
  ASSERT_EQ(install.status, 0) << install.out;
  const fs::path man_dir = prefix.path() / "share" / "man";
  for (const char* command : commands) {
    EXPECT_TRUE(fs::exists(prefix.path() / "bin" / command)) << command;
    const fs::path installed = man_dir / "man1" / (std::string(command) + ".1");
    ASSERT_TRUE(fs::exists(installed)) << command;
    EXPECT_EQ(read_file(installed), read_file(page_of(command))) << command;
    if (have("man")) {
      const RunResult found =
          run("man -M " + vof::test_support::shell_quoted(man_dir.string()) + " -w " + command);
      EXPECT_EQ(found.status, 0) << command << ": " << found.out;
      EXPECT_EQ(found.out, installed.string() + "\n") << command;
    }
  }
  // Only what a user runs goes to bin/, each with its page: no test
  // program, no benchmark helper.
  for (const auto& entry : fs::directory_iterator(prefix.path() / "bin")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(fs::exists(man_dir / "man1" / (name + ".1"))) << name << " has no manual page";
  }
}

// The build tree's bin/, which the README puts on the PATH, holds the
// programs and scripts but no test program.
TEST(Manuals, BuildTreeBinHoldsNoTestProgram) {
  for (const char* command : commands) {
    EXPECT_TRUE(fs::exists(fs::path(VOF_BIN_DIR) / command)) << command;
  }
  for (const auto& entry : fs::directory_iterator(VOF_BIN_DIR)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("_test"), std::string::npos) << name;
  }
}

}  // namespace
