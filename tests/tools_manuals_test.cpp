// The manual pages render without a single warning, and each carries the
// sections a reader looks for.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path docs = fs::path(VOF_SOURCE_DIR) / "docs";
constexpr std::array<const char*, 3> pages = {"gapfinder.1", "bandprofile.1", "keyorder.1"};

struct Result {
  int status;
  std::string output;
};

// Runs a shell command and collects what it prints (standard error included).
Result run(const std::string& command) {
  Result result{-1, ""};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.output.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool have(const std::string& program) {
  return run("command -v " + program + " >/dev/null").status == 0;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Manuals, GroffFindsNothingToWarnAbout) {
  if (!have("groff")) GTEST_SKIP() << "groff is not installed";
  for (const char* page : pages) {
    std::string file = "'";
    file += (docs / page).string();
    file += '\'';
    const Result lint = run("groff -ww -z -man " + file);
    EXPECT_EQ(lint.status, 0) << page;
    EXPECT_EQ(lint.output, "") << page;
    // man-db's own run adds the preprocessors and warns about undefined strings.
    if (have("man")) {
      const Result shown = run("LC_ALL=C MANWIDTH=80 man --warnings -l " + file + " >/dev/null");
      EXPECT_EQ(shown.output, "") << page;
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
