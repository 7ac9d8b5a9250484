// The manual pages render without a single warning, and each carries the
// sections a reader looks for.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path docs = fs::path(VOF_SOURCE_DIR) / "docs";
constexpr std::array<const char*, 3> pages = {"gapfinder.1", "bandprofile.1", "keyorder.1"};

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
  for (const char* page : pages) {
    const std::string file = vof::test_support::shell_quoted((docs / page).string());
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
  for (const char* page : pages) {
    const std::string text = read_file(docs / page);
    ASSERT_FALSE(text.empty()) << page;
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH FILES",
                                ".SH EXIT STATUS", ".SH BAD INPUT", ".SH EXAMPLE"}) {
      EXPECT_NE(text.find(section), std::string::npos) << page << " lacks " << section;
    }
  }
}

}  // namespace
