// The test support itself: what a run reports, where its output goes and
// what each option changes, since every end-to-end test relies on them.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/float_bits.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace vof::test_support {
namespace {

namespace fs = std::filesystem;

RunResult sh(const fs::path& dir, const std::string& script, const RunOptions& options = {}) {
  return run_command(dir, {"/bin/sh", "-c", script}, options);
}

TEST(TestSupportScratchDir, IsFreshAndGoesAwayWithItsContents) {
  fs::path kept;
  {
    const ScratchDir dir("vof-support");
    kept = dir.path();
    EXPECT_TRUE(dir.names().empty());
    dir.write("b", "second");
    // The explicit length of 3 keeps the zero byte and the "y" after it; built from the bare
    // literal, the string would stop at "x".
    dir.write("a", std::string("x\0y", 3));
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / "c", "");
    // Listing and reading need only read and execute permission, so the checks below still work,
    // but the owner can no longer add or remove entries here.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a", "b", "sub"}));
    EXPECT_EQ(list_tree(dir.path()), (std::set<std::string>{"a", "b", "sub", "sub/c"}));
    EXPECT_EQ(dir.read("a"), std::string("x\0y", 3));
    EXPECT_THROW(dir.read("missing"), std::runtime_error) << "a missing file is not an empty one";
    EXPECT_EQ(read_file_if_exists(dir / "missing"), std::nullopt);
    EXPECT_EQ(read_file_if_exists(dir / "sub" / "c"), std::optional<std::string>(""));
    // The link goes into "sub", which kept its own write permission. Its target does not exist, so
    // the lookup has to find the link itself rather than follow it.
    fs::create_symlink("nowhere", dir / "sub" / "dangling");
    EXPECT_FALSE(dir.exists("dangling"));
    EXPECT_TRUE(dir.exists("sub/dangling"));
  }
  // Cleanup has to succeed although the directory was left without write permission.
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TestSupportRun, ReportsStatusSignalAndBothStreams) {
  const ScratchDir dir;
  const RunResult ok = sh(dir.path(), "echo out; echo err >&2; exit 3");
  EXPECT_TRUE(ok.exited);
  EXPECT_EQ(ok.status, 3);
  EXPECT_EQ(ok.signal, 0);
  EXPECT_EQ(ok.out, "out\n");
  EXPECT_EQ(ok.err, "err\n");
  // $$ is the shell's own process id, so the child dies by the signal and never exits; status then
  // follows the shell convention, 128 + 9 = 137.
  const RunResult killed = sh(dir.path(), "kill -9 $$");
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signal, 9);
  EXPECT_EQ(killed.status, 128 + 9);
  EXPECT_EQ(run_command(dir.path(), {"/nonexistent/program"}).status, 127);
}

TEST(TestSupportRun, RunsInTheDirectoryAndLeavesNothingThere) {
  const ScratchDir dir;
  const RunResult r = sh(dir.path(), "pwd; read line; echo \"[$line]\"");
  // The path is made canonical in case the temporary directory is reached through a symlink. At
  // end of input, read leaves the variable empty, hence "[]".
  EXPECT_EQ(r.out, fs::canonical(dir.path()).string() + "\n[]\n") << "standard input is empty";
  EXPECT_TRUE(dir.names().empty());
  ScratchDir parent;
  fs::create_directory(parent / "gone");
  // The fallback echo lets the script end with 0 even if pwd fails in a removed directory.
  const RunResult gone = sh(parent / "gone", "pwd -P || echo none", {.remove_working_dir = true});
  EXPECT_FALSE(fs::exists(parent / "gone"));
  EXPECT_EQ(gone.status, 0);
}

TEST(TestSupportRun, OptionsReachTheChild) {
  const ScratchDir dir;
  const RunResult env = sh(dir.path(), "echo \"$VOF_THREADS $HOME $ADDED\"",
                           {.threads = 3, .environment = {"HOME=/elsewhere", "ADDED=yes"}});
  EXPECT_EQ(env.out, "3 /elsewhere yes\n");
  const RunResult merged =
      sh(dir.path(), "echo a; echo b >&2; echo c", {.merge_error_output = true});
  // The order shows one shared stream: joining two separate captures would give a, c, b.
  EXPECT_EQ(merged.out, "a\nb\nc\n");
  EXPECT_EQ(merged.err, "");
  const RunResult limited = sh(dir.path(), "ulimit -v", {.address_space_kib = 200000});
  EXPECT_EQ(limited.out, "200000\n");
}

TEST(TestSupportRun, ShellPrefixRunsBeforeTheProgramWithArgumentsIntact) {
  const ScratchDir dir;
  // After -c and the script, "sh" becomes $0, so $1 is "a b" and $2 is "it's".
  const std::vector<std::string> argv = {"/bin/sh", "-c",  "echo \"$MARK:$1:$2\"",
                                         "sh",      "a b", "it's"};
  // Without a semicolon the prefix is an assignment for that one command, with the arithmetic
  // expanded by the shell.
  const RunResult r = run_command(dir.path(), argv, {.shell_prefix = "MARK=\"x$((1 + 1))\""});
  EXPECT_EQ(r.out, "x2:a b:it's\n");
  const RunResult limited =
      run_command(dir.path(), {"/bin/sh", "-c", "ulimit -s"}, {.shell_prefix = "ulimit -s 512;"});
  EXPECT_EQ(limited.out, "512\n");
}

TEST(TestSupportShell, QuotesAnyTextAsOneWord) {
  for (const std::string text : {"", "plain", "a b", "it's", "'", "$HOME \"x\" `y` \\"}) {
    // printf reuses its format for extra words, so "a b" split in two would print "ab".
    EXPECT_EQ(run_shell("printf %s " + shell_quoted(text)).out, text) << text;
  }
  EXPECT_EQ(shell_status("exit 4"), 4);
  EXPECT_EQ(shell_status("kill -15 $$"), 128 + 15);
}

TEST(TestSupportBits, NanFromArithmeticIsNegative) {
  // Comparing bits matters because a NaN never equals itself and -0.0 equals 0.0 as doubles.
  EXPECT_EQ(bits_of(nan_value()), 0xfff8000000000000u);
  EXPECT_EQ(bits_of(-0.0), 0x8000000000000000u);
  EXPECT_EQ(bits_of(1.0), 0x3ff0000000000000u);
}

}  // namespace
}  // namespace vof::test_support
