/*
 * Drives OutputFile on real files in a fresh directory, in its direct and replace modes, and
 * checks what lies on disk before, at and after the commit. Direct mode empties the named file at
 * opening and writes into it; replace mode collects the bytes in a temporary beside the target and
 * puts that in place at commit. A test builds an object, writes or fills a mapped room, commits or
 * lets it go out of scope, then reads the file back and lists the directory, so a leftover
 * temporary shows as an extra name. Failures are compared as message text, which error_of takes
 * from the ToolError thrown.
 */
#include "common/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

namespace fs = std::filesystem;

using test_support::names_in;
using test_support::read_file;
using test_support::write_file;

// Follows links, so it reports the target's mode. The mask 07777 drops the file type bits and
// keeps setuid, setgid and sticky beside the nine permission bits.
mode_t permission_bits(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Each test works in a fresh directory of its own, which it enters so that
// relative names behave as they do for the programs.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the move, as TearDown needs the starting directory to return to.
    previous_ = fs::current_path();
    fs::current_path(directory_.path());
  }
  // Runs before the fixture's members are destroyed, so the process has already left the scratch
  // directory when directory_ goes away.
  void TearDown() override { fs::current_path(previous_); }

  test_support::ScratchDir directory_{"vof-output"};
  fs::path previous_;
};

const OutputFile::Mode both_modes[] = {OutputFile::Mode::direct, OutputFile::Mode::replace};

// Turns a ToolError into its text and a quiet run into "no error", so one comparison covers both
// outcomes. Other exception types pass through and fail the test. An OutputFile made inside the
// action is destroyed before this returns.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ToolError& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(OutputFileTest, BothModesWriteTheBytesInOrder) {
  for (auto mode : both_modes) {
    std::string expected;
    {
      // The inner block ends the object's life before the checks, so they cover what its
      // destructor leaves as well.
      OutputFile out("output", mode);
      out.write("first line\n");
      expected += "first line\n";
      // Pieces larger than the buffer go straight through; order must hold.
      const std::string large(3 << 20, 'x');
      out.write(large);
      expected += large;
      // An empty piece between two others must neither fail nor disturb the order.
      out.write("");
      // Mid-sized pieces between small ones, around the buffer's size.
      for (std::size_t size : {std::size_t{300} << 10, std::size_t{5}, std::size_t{1} << 20,
                               std::size_t{3}, (std::size_t{1} << 20) - 7}) {
        // Each size gives its own letter, so swapped pieces would show: 307200 gives 'k', 5 gives
        // 'f', 1048576 gives 'w', 3 gives 'd' and 1048569 gives 'p'.
        const std::string piece(size, static_cast<char>('a' + size % 26));
        out.write(piece);
        expected += piece;
      }
      out.write("tail");
      expected += "tail";
      out.commit();
    }
    EXPECT_EQ(read_file("output"), expected);
    EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
  }
}

// The size hint gives room only: the file holds exactly what was written,
// whether the hint was too large, too small or exact.
TEST_F(OutputFileTest, ExpectedSizeLeavesExactlyTheWrittenBytes) {
  for (auto mode : both_modes) {
    // The writes below come to 6 + 3145728 = 3145734 bytes. Against that the hints are nothing,
    // far too small, 6 short, exact and about three times too large.
    for (const std::uint64_t hint : {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{3 << 20},
                                     std::uint64_t{(3 << 20) + 6}, std::uint64_t{9 << 20}}) {
      write_file("output", "old contents\n");
      {
        OutputFile out("output", mode);
        out.expect_size(hint);
        out.write("first\n");
        out.write(std::string(3 << 20, 'x'));
        out.commit();
      }
      EXPECT_EQ(read_file("output"), "first\n" + std::string(3 << 20, 'x')) << hint;
      // Checks the length on its own: space reserved for a large hint and not given back would
      // leave the file longer than 3145734 bytes.
      EXPECT_EQ(fs::file_size("output"), (3u << 20) + 6) << hint;
      EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
    }
  }
}

TEST_F(OutputFileTest, DirectModeEmptiesAnExistingFileWhenOpened) {
  write_file("output", "old contents\n");
  OutputFile out("output", OutputFile::Mode::direct);
  // Read before the first write, which shows that opening alone empties the file.
  EXPECT_EQ(read_file("output"), "");
  out.write("new\n");
  out.commit();
  EXPECT_EQ(read_file("output"), "new\n");
}

TEST_F(OutputFileTest, ReplaceLeavesTheOldFileUntilCommit) {
  write_file("output", "old contents\n");
  OutputFile out("output", OutputFile::Mode::replace);
  out.write(std::string(2 << 20, 'n'));
  // The object is still open with 2 MiB written to it, yet a reader of the name sees the old file
  // whole.
  EXPECT_EQ(read_file("output"), "old contents\n");
  out.commit();
  EXPECT_EQ(read_file("output"), std::string(2 << 20, 'n'));
  EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
}

TEST_F(OutputFileTest, ReplaceWithoutCommitLeavesTheOldFileAndNoTemporary) {
  write_file("output", "old contents\n");
  {
    OutputFile out("output", OutputFile::Mode::replace);
    out.write(std::string(3 << 20, 'n'));  // some of it reaches the temporary
  }
  EXPECT_EQ(read_file("output"), "old contents\n");
  EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
}

TEST_F(OutputFileTest, ReplaceWithoutCommitCreatesNothing) {
  { OutputFile out("output", OutputFile::Mode::replace); }
  // With no old file to keep, neither the output's name nor a temporary may remain.
  EXPECT_TRUE(names_in(".").empty());
}

TEST_F(OutputFileTest, ReplaceAfterAFailedWriteLeavesTheOldFile) {
  write_file("output", "old contents\n");
  // A file size limit makes the temporary's writes fail with EFBIG.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG, which can then
  // be reported.
  auto* previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowers only the soft limit. The hard limit stays as it was, so the process may raise the soft
  // one again afterwards without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The object lives and dies inside the lambda, so its cleanup also happens under the limit. Both
  // settings are restored before the checks, which keeps a failed check from leaving them changed.
  const std::string message = error_of([] {
    OutputFile out("output", OutputFile::Mode::replace);
    out.write(std::string(3 << 20, 'n'));
    out.commit();
  });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous_handler);
  // The message names the output the user asked for, not the temporary on which the write failed.
  EXPECT_EQ(message, "cannot write 'output': File too large");
  EXPECT_EQ(read_file("output"), "old contents\n");
  EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
}

TEST_F(OutputFileTest, ReplaceThroughALinkReplacesTheTargetAndKeepsTheLink) {
  fs::create_directory("data");
  write_file("data/result", "old\n");
  fs::create_symlink("data/result", "output");
  {
    OutputFile out("output", OutputFile::Mode::replace);
    out.write("new\n");
    out.commit();
  }
  EXPECT_TRUE(fs::is_symlink("output"));
  EXPECT_EQ(fs::read_symlink("output"), "data/result");
  EXPECT_EQ(read_file("data/result"), "new\n");
  // No temporary may stay beside the target, nor, by the next check, beside the link.
  EXPECT_EQ(names_in("data"), std::vector<std::string>{"result"});
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"data", "output"}));
}

TEST_F(OutputFileTest, ReplaceFollowsAChainOfRelativeLinksAndADanglingOne) {
  fs::create_directories("a/b");
  fs::create_symlink("b/final", "a/middle");  // relative to a/, and not there yet
  fs::create_symlink("a/middle", "output");
  {
    OutputFile out("output", OutputFile::Mode::replace);
    out.write("created\n");
    out.commit();
  }
  EXPECT_TRUE(fs::is_symlink("output"));
  EXPECT_TRUE(fs::is_symlink("a/middle"));
  // The chain runs from output to a/middle, whose text b/final counts from a/, giving a/b/final.
  // Resolved from the working directory it would be b/final, in a directory that does not exist.
  EXPECT_EQ(read_file("a/b/final"), "created\n");
  EXPECT_EQ(names_in("a/b"), std::vector<std::string>{"final"});
}

// A mapped replacement holds exactly the bytes marked as used, whatever
// the room; it is put in place only by the commit, and refuses writes.
TEST_F(OutputFileTest, AMappedReplacementHoldsTheUsedBytesOfItsRoom) {
  // The room is 3145735 bytes, so these cases keep none of it, a few bytes, and all but the last
  // 7.
  for (const std::size_t used : {std::size_t{0}, std::size_t{5}, std::size_t{3} << 20}) {
    write_file("output", "old contents\n");
    {
      OutputFile out("output", OutputFile::Mode::replace);
      const std::span<char> room = out.map_room((std::size_t{3} << 20) + 7);
      ASSERT_EQ(room.size(), (std::size_t{3} << 20) + 7);
      // Fills the whole room, also past the used part, so bytes beyond it would be visible if they
      // reached the file.
      for (std::size_t i = 0; i < room.size(); ++i) room[i] = static_cast<char>('a' + i % 26);
      out.use_mapped(used);
      // Once a room is mapped its contents are the file, so a written piece has no place to go and
      // must raise an error.
      EXPECT_NE(error_of([&] { out.write("more"); }), "no error");
      EXPECT_EQ(read_file("output"), "old contents\n");
      out.commit();
    }
    const std::string written = read_file("output");
    ASSERT_EQ(written.size(), used);
    for (std::size_t i = 0; i < used; ++i) ASSERT_EQ(written[i], static_cast<char>('a' + i % 26));
    EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
  }
}

TEST_F(OutputFileTest, AMappedReplacementWithoutCommitLeavesTheOldFile) {
  write_file("output", "old contents\n");
  {
    OutputFile out("output", OutputFile::Mode::replace);
    const std::span<char> room = out.map_room(4096);
    // Stops the test here if no room was given, since room[0] below would then be out of bounds.
    ASSERT_FALSE(room.empty());
    room[0] = 'x';
    out.use_mapped(1);
    // One byte more than the 4096 asked for is refused, and the old file still has to survive the
    // error.
    EXPECT_NE(error_of([&] { out.use_mapped(4097); }), "no error");
  }
  EXPECT_EQ(read_file("output"), "old contents\n");
  EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
}

// No room where the file is written directly, where nothing is wanted or
// where a room is already mapped: the caller then writes as usual.
TEST_F(OutputFileTest, NoRoomForADirectFileOrASecondAsk) {
  {
    OutputFile out("output", OutputFile::Mode::direct);
    // A refusal is an empty span, not an error, and the object stays open for ordinary writes.
    EXPECT_TRUE(out.map_room(4096).empty());
    out.write("written\n");
    out.commit();
  }
  EXPECT_EQ(read_file("output"), "written\n");
  {
    OutputFile out("output", OutputFile::Mode::replace);
    // A request for nothing maps nothing, so write still works here, unlike after a real mapping.
    EXPECT_TRUE(out.map_room(0).empty());
    out.write("again\n");
    out.commit();
  }
  EXPECT_EQ(read_file("output"), "again\n");
  OutputFile out("output", OutputFile::Mode::replace);
  EXPECT_FALSE(out.map_room(100).empty());
  // The first room stays the only one; the second request gets an empty span even though the same
  // size was just granted.
  EXPECT_TRUE(out.map_room(100).empty());
}

TEST_F(OutputFileTest, ALinkToAFullDeviceReportsTheFileAndTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  fs::create_symlink("/dev/full", "output");
  for (auto mode : both_modes) {
    // Covers both the write and the commit, as a line this short may sit in the buffer and fail
    // only when it is flushed.
    const std::string message = error_of([mode] {
      OutputFile out("output", mode);
      out.write("a line that cannot be stored\n");
      out.commit();
    });
    // The same reason in both modes shows that replace mode writes to the device itself; a
    // temporary renamed over it would not meet this error.
    EXPECT_EQ(message, "cannot write 'output': No space left on device");
    EXPECT_TRUE(fs::is_symlink("output"));
  }
}

TEST_F(OutputFileTest, AMissingDirectoryIsReportedAtOpening) {
  for (auto mode : both_modes) {
    // The lambda only constructs the object, so the error has to come from opening, before any
    // data is produced.
    EXPECT_EQ(error_of([mode] { OutputFile out("missing/output", mode); }),
              "cannot create 'missing/output': No such file or directory");
  }
  EXPECT_TRUE(names_in(".").empty());
}

TEST_F(OutputFileTest, ADirectoryInPlaceOfTheFileIsReported) {
  fs::create_directory("output");
  for (auto mode : both_modes) {
    // Replace mode must notice the directory at opening too, rather than when the commit tries to
    // put the file in place.
    EXPECT_EQ(error_of([mode] { OutputFile out("output", mode); }),
              "cannot create 'output': Is a directory");
  }
  EXPECT_TRUE(fs::is_directory("output"));
  EXPECT_EQ(names_in("."), std::vector<std::string>{"output"});
}

TEST_F(OutputFileTest, ALoopOfLinksIsReported) {
  // Each link names the other, so following them by hand, as a replacement must to find its
  // target, needs a bound to end.
  fs::create_symlink("other", "output");
  fs::create_symlink("output", "other");
  for (auto mode : both_modes) {
    EXPECT_EQ(error_of([mode] { OutputFile out("output", mode); }),
              "cannot create 'output': Too many levels of symbolic links");
  }
}

TEST_F(OutputFileTest, NewFilesGetTheUsualPermissionsAndReplacedFilesKeepTheirs) {
  const mode_t saved = ::umask(027);
  for (auto mode : both_modes) {
    // Clears the file of the previous round so that the second mode also creates a new one;
    // removing a missing file is no error.
    fs::remove("fresh");
    OutputFile out("fresh", mode);
    out.commit();
    // The usual 0666 without the bits of umask 027 leaves 0640. Nothing was written, so this also
    // shows that a bare commit creates the file.
    EXPECT_EQ(permission_bits("fresh"), 0640u);
  }
  ::umask(saved);
  write_file("kept", "old\n");
  // A mode that the common umask 022 would not produce, as that gives 0644, so a replacement with
  // default permissions would be noticed.
  ASSERT_EQ(::chmod("kept", 0604), 0);
  OutputFile out("kept", OutputFile::Mode::replace);
  out.write("new\n");
  out.commit();
  EXPECT_EQ(permission_bits("kept"), 0604u);
  EXPECT_EQ(read_file("kept"), "new\n");
}

TEST_F(OutputFileTest, ACommitIsFinal) {
  OutputFile out("output", OutputFile::Mode::replace);
  out.write("done\n");
  out.commit();
  out.commit();  // a second commit has nothing left to do
  // The late write must fail at once instead of being buffered and lost, and the committed file
  // keeps its bytes.
  EXPECT_EQ(error_of([&] { out.write("late\n"); }), "cannot write 'output': Bad file descriptor");
  EXPECT_EQ(read_file("output"), "done\n");
}

TEST_F(OutputFileTest, AFinishedReplacementStaysAsideUntilItsCommit) {
  write_file("output", "old\n");
  OutputFile out("output", OutputFile::Mode::replace);
  out.write("new\n");
  // Completes the temporary without touching the old file, which leaves the commit only the step
  // of putting it in place.
  out.finish();
  EXPECT_EQ(read_file("output"), "old\n");
  EXPECT_EQ(names_in(".").size(), 2u) << "the finished temporary waits beside the old file";
  out.commit();
  EXPECT_EQ(read_file("output"), "new\n");
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"output"}));
}

TEST_F(OutputFileTest, AnOutputThatIsTheInputIsRefused) {
  write_file("input", "data\n");
  write_file("other", "x\n");
  fs::create_symlink("input", "soft");
  fs::create_hard_link("input", "hard");
  fs::create_symlink("missing", "dangling");
  // Four routes to one file: its name, a symbolic link, a hard link and another spelling.
  // Comparing path text would catch just the first, so identity has to decide.
  for (const char* same : {"input", "soft", "hard", "./input"}) {
    EXPECT_EQ(error_of([&] { refuse_writing_over_input("input", same); }),
              std::string("cannot write '") + same +
                  "': it is the same file as 'input', which this run reads")
        << same;
  }
  // A link to nothing and an absent name have no file behind them yet, so they cannot be the input
  // and must be accepted.
  for (const char* different : {"other", "dangling", "not-there"}) {
    EXPECT_EQ(error_of([&] { refuse_writing_over_input("input", different); }), "no error")
        << different;
  }
  EXPECT_EQ(read_file("input"), "data\n");
}

}  // namespace
}  // namespace vof
