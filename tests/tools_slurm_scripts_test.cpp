// The scripts of tools/slurm run without a cluster: gapfinder.sbatch and
// bandprofile.sbatch as the batch shell would run them (an array task is
// only SLURM_ARRAY_TASK_ID), and submit-snapshots against a test double of
// sbatch's command line that notes what it was asked to submit. Snapshot
// names that look like options or hold a newline must reach the programs
// whole; --to and --profile must reach vof-distance and vof-profile, here
// test doubles of their command lines only (tests/cluster_slurm_test.sh
// runs the real scripts on a real one-node Slurm).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using vof::test_support::names_in;
using vof::test_support::nul_separated_words;
using vof::test_support::read_file;
using vof::test_support::run_command;
using vof::test_support::RunResult;
using vof::test_support::ScratchDir;
using vof::test_support::shell_quoted;
using vof::test_support::shell_status;
using vof::test_support::write_file;

const fs::path bin_dir = VOF_BIN_DIR;
const fs::path slurm_dir = fs::path(VOF_SOURCE_DIR) / "tools" / "slurm";
// The order counts: an entry's index is its array task number, index plus one is its seed, and the
// statistics job joins in this order. Tests that set SLURM_ARRAY_TASK_ID=1 rely on "-x" standing
// at index 1.
const std::vector<std::string> names = {"-", "-x", "new\nline", "a space"};

// The permissions replace the file's mode, leaving it usable by its owner alone; the execute bit
// is what lets the scripts start it by name from the PATH.
void make_executable(const fs::path& path, const std::string& text) {
  write_file(path, text);
  fs::permissions(path, fs::perms::owner_all);
}

class SlurmScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so an unbuilt program is reported by
    // name and not as a puzzling script error.
    for (const char* program : {"vof-generate", "gapfinder.out", "bandprofile.out"}) {
      ASSERT_TRUE(fs::exists(bin_dir / program)) << "build " << program << " first";
    }
    int seed = 1;
    for (const std::string& name : names) {
      fs::create_directories(dir_ / name);
      // The directory is entered by its absolute path: a bare "-" would send cd to $OLDPWD, and
      // "-x" would be read as an option.
      ASSERT_EQ(shell_status("cd " + shell_quoted((dir_ / name).string()) + " && " +
                             shell_quoted((bin_dir / "vof-generate").string()) +
                             " field --grid 24x20x16 --shuffle --seed " + std::to_string(seed++) +
                             " 2>/dev/null"),
                0);
    }
    // Test doubles of command lines only: each notes its arguments.
    const fs::path doubles = dir_ / "doubles";
    fs::create_directories(doubles);
    // Both files go to the current directory, so the place where the arguments turn up also shows
    // where the script ran the program.
    make_executable(doubles / "vof-distance",
                    "#!/bin/bash\n# Test double: vof-distance's command line only.\n"
                    "printf '%s\\0' \"$@\" >vof-distance.args\n"
                    "echo 'vof-distance: warning: no interface vector (a test double)' >&2\n"
                    "printf '1 0 0 1 -0.01\\n' >output\n");
    // The loop shifts through all the words and writes to whichever one follows -o. The arguments
    // are noted before it starts, since shifting uses them up.
    make_executable(
        doubles / "vof-profile",
        "#!/bin/bash\n# Test double: vof-profile's command line only.\n"
        "printf '%s\\0' \"$@\" >\"$CALLS/vof-profile.args\"\n"
        "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && echo profile >\"$2\"; shift; done\n");
    // The count is taken before the call's own note is written: the first call finds none, writes
    // sbatch-0 and prints 4711, the second writes sbatch-1 and prints 4712.
    make_executable(doubles / "sbatch",
                    "#!/bin/bash\n# Test double: sbatch's command line only.\n"
                    "n=$(ls \"$CALLS\" | grep -c '^sbatch-' || true)\n"
                    "printf '%s\\0' \"$@\" >\"$CALLS/sbatch-$n\"\n"
                    "echo \"$((4711 + n))\"\n");
  }

  // Runs `argv` in dir_ with the built programs and the doubles on the PATH.
  RunResult run(const std::vector<std::string>& argv,
                const std::vector<std::string>& environment = {}) {
    std::vector<std::string> env = environment;
    // The doubles come first because bin_dir may hold real programs of the same names, which would
    // otherwise be run.
    env.push_back("PATH=" + (dir_ / "doubles").string() + ":" + bin_dir.string() + ":" +
                  std::getenv("PATH"));
    // CALLS is the scratch directory itself, so the notes lie beside the snapshots and are read
    // back from there.
    env.push_back("CALLS=" + dir_.path().string());
    return run_command(dir_.path(), argv, {.environment = env});
  }

  // gapfinder.out by hand on a copy of the snapshot's input.
  std::string output_by_hand(const std::string& name) {
    const fs::path copy = dir_ / "copy";
    fs::create_directories(copy);
    write_file(copy / "input", read_file(dir_ / name / "input"));
    // EXPECT and not ASSERT, as a fatal assertion can only be used in a function returning void.
    EXPECT_EQ(shell_status("cd " + shell_quoted(copy.string()) + " && " +
                           shell_quoted((bin_dir / "gapfinder.out").string()) +
                           " 0.0625 0.1 0 >/dev/null"),
              0);
    return read_file(copy / "output");
  }

  ScratchDir dir_{"vof-slurm-scripts"};
};

TEST_F(SlurmScripts, ArrayTasksRunInTheDirectoryNamedWhateverItsName) {
  // Every task gets the same full list of names and must pick its own by number: task 2 is to work
  // in "new\nline" and nowhere else.
  for (std::size_t task = 0; task < names.size(); ++task) {
    std::vector<std::string> argv = {"/bin/bash", (slurm_dir / "gapfinder.sbatch").string(),
                                     "0.0625", "0.1"};
    argv.insert(argv.end(), names.begin(), names.end());
    const RunResult result = run(argv, {"SLURM_ARRAY_TASK_ID=" + std::to_string(task)});
    ASSERT_EQ(result.status, 0) << names[task] << ": " << result.err;
    EXPECT_EQ(read_file(dir_ / names[task] / "output"), output_by_hand(names[task])) << task;
    EXPECT_TRUE(fs::exists(dir_ / names[task] / "gapfinder.log"));
  }
  // Nothing ran anywhere else (`cd -` would have gone to $OLDPWD).
  EXPECT_FALSE(fs::exists(dir_ / "output"));
  // A name cut at its newline would leave "new" as the directory.
  EXPECT_FALSE(fs::exists(dir_ / "new"));

  // --to runs vof-distance, whose no-interface warning the task's log names.
  std::vector<std::string> argv = {
      "/bin/bash", (slurm_dir / "gapfinder.sbatch").string(), "--to", "surface", "0.0625", "0.1"};
  argv.insert(argv.end(), names.begin(), names.end());
  const RunResult to = run(argv, {"SLURM_ARRAY_TASK_ID=1"});
  ASSERT_EQ(to.status, 0) << to.err;
  // Of the two numbers only the second, 0.1, is passed on to vof-distance.
  EXPECT_EQ(nul_separated_words(dir_ / "-x" / "vof-distance.args"),
            (std::vector<std::string>{"--to", "surface", "0.1"}));
  // The script adds the snapshot's name to its own message, while the program's own words are kept
  // in vof-distance.log, checked next.
  EXPECT_NE(to.err.find("no interface or few interface vectors in -x"), std::string::npos)
      << to.err;
  EXPECT_NE(read_file(dir_ / "-x" / "vof-distance.log").find("warning: no interface vector"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "-x" / "vof-distance.log.interface"));

  // Index 3 is the value of --to; an unknown one must end with status 2, apart from the 1 of a job
  // that fails on its snapshots.
  argv[3] = "sideways";
  EXPECT_EQ(run(argv, {"SLURM_ARRAY_TASK_ID=1"}).status, 2);
}

TEST_F(SlurmScripts, StatisticsJobJoinsInOrderAndKeepsOldResultsOnFailure) {
  // The statistics job reads only the output files, so they are put in place without running the
  // array job.
  for (const std::string& name : names) write_file(dir_ / name / "output", output_by_hand(name));
  // An output directory whose name starts with a dash, relative.
  std::vector<std::string> argv = {"/bin/bash", (slurm_dir / "bandprofile.sbatch").string(), "-out",
                                   "0.005", "0.1"};
  argv.insert(argv.end(), names.begin(), names.end());
  const RunResult result = run(argv);
  ASSERT_EQ(result.status, 0) << result.err;
  std::string joined;
  for (const std::string& name : names) joined += read_file(dir_ / name / "output");
  EXPECT_EQ(read_file(dir_ / "-out" / "ensemble"), joined);
  const fs::path hand = dir_ / "hand";
  fs::create_directories(hand);
  write_file(hand / "ensemble", joined);
  ASSERT_EQ(
      shell_status("cd " + shell_quoted(hand.string()) + " && " +
                   shell_quoted((bin_dir / "bandprofile.out").string()) + " 0.005 0.1 >/dev/null"),
      0);
  EXPECT_EQ(read_file(dir_ / "-out" / "stats-output"), read_file(hand / "stats-output"));

  // A snapshot without output fails the job; the old results stay.
  fs::remove(dir_ / "-x" / "output");
  // The same arguments succeeded above, so only the missing output can make the difference.
  EXPECT_EQ(run(argv).status, 1);
  EXPECT_EQ(read_file(dir_ / "-out" / "ensemble"), joined);
  // bandprofile.out failing (a number it refuses) keeps them too.
  write_file(dir_ / "-x" / "output", output_by_hand("-x"));
  // Index 3 is the first number, 0.005 until now. The output of "-x" is back by this point,
  // otherwise the job would stop at that again and never get to the number.
  argv[3] = "not-a-number";
  EXPECT_NE(run(argv).status, 0);
  EXPECT_EQ(read_file(dir_ / "-out" / "ensemble"), joined);
  EXPECT_EQ(read_file(dir_ / "-out" / "stats-output"), read_file(hand / "stats-output"));
  // The exact list also shows that neither failed run left a file of its own behind.
  EXPECT_EQ(names_in(dir_ / "-out"), (std::vector<std::string>{"ensemble", "stats-output"}));

  // --profile runs vof-profile on the output files as given.
  argv = {"/bin/bash", (slurm_dir / "bandprofile.sbatch").string(),
          "--profile", "-1:1:8",
          "-out",      "0.005",
          "0.1"};
  argv.insert(argv.end(), names.begin(), names.end());
  const RunResult profile = run(argv);
  ASSERT_EQ(profile.status, 0) << profile.err;
  const std::vector<std::string> called = nul_separated_words(dir_ / "vof-profile.args");
  // Three checked words, the target of -o and one file per snapshot make 8 here. It is fatal
  // because the lines below index into the list.
  ASSERT_EQ(called.size(), 4 + names.size());
  EXPECT_EQ(called[0], "--edges");
  EXPECT_EQ(called[1], "-1:1:8");
  EXPECT_EQ(called[2], "-o");
  // The leading "./" keeps a name from being read as an option: for k = 1, word 5 is
  // "./-x/output". Word 3, the target of -o, is not compared; the content of profile.tsv is
  // checked instead.
  for (std::size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(called[4 + k], "./" + names[k] + "/output");
  EXPECT_EQ(read_file(dir_ / "-out" / "profile.tsv"), "profile\n");
}

TEST_F(SlurmScripts, SubmitPassesNamesWholeAndTheNewProgramsOptions) {
  write_file(dir_ / "edges", "0\n1\n");
  // After the options come two pairs of numbers: 0.0625 and 0.1 go to the array job, 0.005 and 0.1
  // to the statistics job.
  std::vector<std::string> argv = {(slurm_dir / "submit-snapshots").string(),
                                   "--bin",
                                   (dir_ / "doubles").string(),
                                   "--to",
                                   "cells",
                                   "--profile",
                                   "edges",
                                   "-o",
                                   "-out",
                                   "0.0625",
                                   "0.1",
                                   "0.005",
                                   "0.1"};
  argv.insert(argv.end(), names.begin(), names.end());
  const RunResult result = run(argv);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "4711 4712\n");
  EXPECT_NE(result.err.find((dir_ / "-out" / "profile.tsv").string()), std::string::npos);

  // The names were given relative but must be submitted as absolute paths, which no longer begin
  // with a dash.
  std::vector<std::string> dirs;
  for (const std::string& name : names) dirs.push_back((dir_ / name).string());
  const std::vector<std::string> array = nul_separated_words(dir_ / "sbatch-0");
  // Words before the script are sbatch's own options and are not compared; everything after it
  // must match exactly.
  const auto script_at =
      std::find(array.begin(), array.end(), (slurm_dir / "gapfinder.sbatch").string());
  ASSERT_NE(script_at, array.end());
  std::vector<std::string> expected = {"--to", "cells", "0.0625", "0.1"};
  expected.insert(expected.end(), dirs.begin(), dirs.end());
  EXPECT_EQ(std::vector<std::string>(script_at + 1, array.end()), expected);

  const std::vector<std::string> stats = nul_separated_words(dir_ / "sbatch-1");
  // 4711 is the id the double printed for the array job, so the statistics wait until all its
  // tasks have succeeded.
  EXPECT_NE(std::find(stats.begin(), stats.end(), "--dependency=afterok:4711"), stats.end());
  const auto stats_at =
      std::find(stats.begin(), stats.end(), (slurm_dir / "bandprofile.sbatch").string());
  ASSERT_NE(stats_at, stats.end());
  // The edges file and the output directory were given relative too, and must also arrive
  // absolute.
  expected = {"--profile", (dir_ / "edges").string(), (dir_ / "-out").string(), "0.005", "0.1"};
  expected.insert(expected.end(), dirs.begin(), dirs.end());
  EXPECT_EQ(std::vector<std::string>(stats_at + 1, stats.end()), expected);

  // --to needs vof-distance where the programs are taken from: a folder of
  // the programs without it.
  const fs::path without = dir_ / "bin-without-vof-distance";
  fs::create_directory(without);
  // Everything else is linked in, so vof-distance is the one program lacking. The double of that
  // name is still on the PATH, so the refusal shows that the --bin folder is what counts.
  for (const auto& entry : fs::directory_iterator(bin_dir)) {
    if (entry.path().filename() != "vof-distance") {
      fs::create_symlink(entry.path(), without / entry.path().filename());
    }
  }
  // Index 2 is the value of --bin; the other arguments stay as in the accepted submission.
  argv[2] = without.string();
  const RunResult missing = run(argv);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no program " + without.string() + "/vof-distance"), std::string::npos)
      << missing.err;
}

}  // namespace
