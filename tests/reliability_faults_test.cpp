// Faults injected around the built programs: inputs that are missing or
// are directories, outputs that cannot be created or whose writes fail,
// a working directory that is gone, an address-space limit, a file-size
// limit, closed standard descriptors, an output that is the input, and
// keyorder's helper command missing or failing. Every failure must end with
// a message on standard error and a non-zero status, never with a success
// over a lost result, and must leave the old outputs as they were.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/reliability_support.h"

namespace vof::reliability {
namespace {

class Faults : public ::testing::TestWithParam<ProgramCase> {
 protected:
  const ProgramCase& program() const { return GetParam(); }
};

TEST_P(Faults, MissingInputFailsAndCreatesNoOutput) {
  ScratchDir dir;
  const RunResult o = run_program(program(), dir.path());
  EXPECT_TRUE(is_clean_failure(o, program().name)) << describe(o);
  EXPECT_NE(o.err.find(program().input), std::string::npos)
      << "the message names the file: " << o.err;
  EXPECT_TRUE(list_tree(dir.path()).empty());
}

TEST_P(Faults, InputThatIsADirectoryFailsAndLeavesOutputsAlone) {
  ScratchDir dir;
  fs::create_directory(dir / program().input);
  for (const std::string& out : program().outputs) write_file(dir / out, "old result\n");
  const RunResult o = run_program(program(), dir.path());
  EXPECT_TRUE(is_clean_failure(o, program().name)) << describe(o);
  for (const std::string& out : program().outputs)
    EXPECT_EQ(read_file(dir / out), "old result\n") << out;
}

TEST_P(Faults, WorkingDirectoryRemovedFails) {
  ScratchDir parent;
  fs::create_directory(parent / "gone");
  RunOptions options;
  options.remove_working_dir = true;  // removed after the child enters it
  const RunResult o = run_program(program(), parent / "gone", options);
  EXPECT_TRUE(is_clean_failure(o, program().name)) << describe(o);
}

// Each output in turn made impossible to create or to write, the others normal.
struct OutputFault {
  std::string name;
  void (*arrange)(const fs::path& output);
};

const OutputFault output_faults[] = {
    {"dangling link into a missing directory",
     [](const fs::path& out) { fs::create_symlink("no-such-dir/sub/file", out); }},
    {"a directory in its place", [](const fs::path& out) { fs::create_directory(out); }},
    {"a link to /dev/full", [](const fs::path& out) { fs::create_symlink("/dev/full", out); }},
};

TEST_P(Faults, EveryUnwritableOutputFails) {
  for (const OutputFault& fault : output_faults) {
    for (const std::string& out : program().outputs) {
      SCOPED_TRACE(out + " as " + fault.name);
      ScratchDir dir;
      write_file(dir / program().input, program().sample);
      fault.arrange(dir / out);
      const RunResult o = run_program(program(), dir.path());
      // Any non-zero status: keyorder's closing failure keeps its own.
      EXPECT_TRUE(is_clean_error(o, program().name)) << describe(o);
    }
  }
}

// As root too: the directory is then a read-only mount (see RunOptions).
TEST_P(Faults, ReadOnlyDirectoryFails) {
  ScratchDir dir;
  write_file(dir / program().input, program().sample);
  RunOptions options;
  options.read_only_working_dir = true;
  const RunResult o = run_program(program(), dir.path(), options);
  EXPECT_TRUE(is_clean_failure(o, program().name)) << describe(o);
  EXPECT_EQ(list_tree(dir.path()), std::set<std::string>{program().input});
}

// A table far larger than the address space allowed: the programs must say
// that memory ran out and exit 1, not die on a signal.
std::string large_input(const ProgramCase& p, std::int64_t rows) {
  std::string text;
  if (p.name == "keyorder") text = "1 header\n";
  char line[160];
  for (std::int64_t i = 0; i < rows; ++i) {
    int n = 0;
    const double a = static_cast<double>((i * 7919) % 100003) / 1000.0;
    if (p.name == "gapfinder.out")
      n = std::snprintf(line, sizeof line, "%.6f %.6f %.6f 1.5 2.5 3.5 1 %d 0.001\n", a, a * 0.5,
                        static_cast<double>(i % 5000) * 0.01, i % 3 == 0 ? 0 : 1);
    else if (p.name == "bandprofile.out")
      n = std::snprintf(line, sizeof line, "1.5 2.5 3.5 1 %.6f\n", a / 100.0 - 0.5);
    else
      n = std::snprintf(line, sizeof line, "%.6f some text of the line %lld\n", a,
                        static_cast<long long>(i));
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

TEST_P(Faults, AddressSpaceLimitGivesMessageAndStatusOne) {
  if (under_address_sanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs no limit";
  ScratchDir dir;
  write_file(dir / program().input, large_input(program(), 3'000'000));
  for (const std::string& out : program().outputs) write_file(dir / out, "old result\n");
  RunOptions options;
  options.address_space_kib = 96 * 1024;  // far below what 3,000,000 rows need
  const RunResult o = run_program(program(), dir.path(), options);
  EXPECT_TRUE(is_clean_failure(o, program().name)) << describe(o);
  EXPECT_NE(o.err.find("memory"), std::string::npos) << o.err;
  std::set<std::string> expected = {program().input};
  for (const std::string& out : program().outputs) {
    EXPECT_EQ(read_file(dir / out), "old result\n") << out;
    expected.insert(out);
  }
  EXPECT_EQ(list_tree(dir.path()), expected) << "no temporary is left behind";
}

// A write past the file-size limit (ulimit -f) must fail with EFBIG like
// any failed write, not kill the program with SIGXFSZ; the old outputs stay
// and no temporary is left. 256 bytes holds the progress lines and the
// message, but not the outputs of 2,000 rows.
TEST_P(Faults, FileSizeLimitFailsTheWriteAndKeepsTheOldOutputs) {
  ScratchDir dir;
  write_file(dir / program().input, large_input(program(), 2000));
  for (const std::string& out : program().outputs) write_file(dir / out, "old result\n");
  const auto before = snapshot(dir.path());
  RunOptions options;
  options.file_size_bytes = 256;
  const RunResult o = run_program(program(), dir.path(), options);
  ASSERT_TRUE(o.exited) << describe(o);
  EXPECT_EQ(o.status, program().name == "keyorder" ? 255 : 1) << describe(o);
  EXPECT_TRUE(has_message(o, program().name)) << describe(o);
  EXPECT_NE(o.err.find("File too large"), std::string::npos) << o.err;
  EXPECT_EQ(snapshot(dir.path()), before);
  if (program().name == "gapfinder.out") {
    // Every stage but the write ran: the failure came long after the
    // reading, with both outputs still to be put in place.
    EXPECT_NE(o.out.find("Nearest Distances to VOF for 2000 Vectors Found"), std::string::npos)
        << o.out;
  }
}

// With descriptor 0, 1 or 2 closed, the first file the program opens
// would take its number, and what is meant for standard error would land in
// an output. The input ends in text after its rows, so the table programs
// write a note on standard error; every output must be byte for byte what a
// normal run writes.
TEST_P(Faults, ClosedStandardDescriptorsLeaveTheOutputsAsANormalRunWrites) {
  const std::string input =
      program().name == "keyorder" ? program().sample : program().sample + "end of table\n";
  ScratchDir normal_dir;
  write_file(normal_dir / program().input, input);
  const RunResult normal = run_program(program(), normal_dir.path());
  ASSERT_EQ(normal.status, 0) << describe(normal);
  const auto expected = snapshot(normal_dir.path());
  for (const char* closing : {"0<&-", "1>&-", "2>&-", "0<&- 2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closing);
    ScratchDir dir;
    write_file(dir / program().input, input);
    RunOptions options;
    options.shell_prefix = std::string("exec ") + closing;
    const RunResult o = run_program(program(), dir.path(), options);
    EXPECT_TRUE(o.exited && o.status == 0) << describe(o);
    EXPECT_EQ(snapshot(dir.path()), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Faults, ::testing::ValuesIn(program_cases()),
                         [](const ::testing::TestParamInfo<ProgramCase>& case_info) {
                           const std::string& name = case_info.param.name;
                           return name.substr(0, name.find('.'));
                         });

// keyorder's awk: missing from the search path, or failing.
class AwkFaults : public ::testing::Test {
 protected:
  RunResult run_with_path(const ScratchDir& dir, const std::string& path_value) {
    write_file(dir / "input-to-sort", program_cases()[2].sample);
    write_file(dir / "sorted-ascending", "old result\n");
    RunOptions options;
    options.environment = {"PATH=" + path_value};
    return run_command(dir.path(), {bin_path("keyorder")}, options);
  }
};

TEST_F(AwkFaults, NoAwkOnPathFailsAndKeepsTheOldResult) {
  ScratchDir dir;
  ScratchDir empty_bin;
  const RunResult o = run_with_path(dir, empty_bin.path().string());
  EXPECT_TRUE(is_clean_failure(o, "keyorder")) << describe(o);
  EXPECT_EQ(read_file(dir / "sorted-ascending"), "old result\n");
}

TEST_F(AwkFaults, FailingAwkFailsAndKeepsTheOldResult) {
  struct FakeAwk {
    std::string name;
    std::string script;
  };
  const FakeAwk fakes[] = {
      {"exits 3 at once", "#!/bin/sh\nexit 3\n"},
      {"prints then exits 3", "#!/bin/sh\nprintf '1\\n2\\n3\\n'\nexit 3\n"},
      {"killed by a signal", "#!/bin/sh\nkill -9 $$\n"},
  };
  for (const FakeAwk& fake : fakes) {
    SCOPED_TRACE(fake.name);
    ScratchDir dir;
    ScratchDir bin;
    write_file(bin / "awk", fake.script);
    fs::permissions(bin / "awk", fs::perms::owner_all);
    const RunResult o = run_with_path(dir, bin.path().string() + ":/usr/bin:/bin");
    EXPECT_TRUE(is_clean_failure(o, "keyorder")) << describe(o);
    EXPECT_EQ(read_file(dir / "sorted-ascending"), "old result\n");
    EXPECT_EQ(list_tree(dir.path()), (std::set<std::string>{"input-to-sort", "sorted-ascending"}));
  }
}

}  // namespace
}  // namespace vof::reliability

namespace vof::reliability {
namespace {

// An output that is the input under another name (a link, or a hard link)
// would be emptied or replaced by the run that reads it: refused before
// anything is written.
TEST(OutputIsInput, RefusedAndTheInputKept) {
  for (const ProgramCase& p : program_cases()) {
    if (p.name == "keyorder") continue;  // reads its table to the end before it writes
    for (const std::string& out : p.outputs) {
      for (const bool hard : {false, true}) {
        SCOPED_TRACE(p.name + ": " + out + (hard ? " a hard link" : " a link") + " to the input");
        ScratchDir dir;
        write_file(dir / p.input, p.sample);
        if (hard) {
          fs::create_hard_link(dir / p.input, dir / out);
        } else {
          fs::create_symlink(p.input, dir / out);
        }
        const auto before = snapshot(dir.path());
        const RunResult o = run_program(p, dir.path());
        EXPECT_TRUE(is_clean_failure(o, p.name)) << describe(o);
        EXPECT_NE(o.err.find("is the same file as '" + p.input + "'"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "") << "refused before any stage ran";
        EXPECT_EQ(snapshot(dir.path()), before);
      }
    }
  }
}

}  // namespace
}  // namespace vof::reliability
