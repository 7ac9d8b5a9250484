#pragma once

// Running a program the way a user does, in a directory of its choice, and
// collecting its exit, standard output and standard error. The child's
// standard input is /dev/null and its output goes to files outside the
// working directory, so a run adds nothing to the directory's listing.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vof::test_support {

struct RunOptions {
  int threads = 0;                            // > 0 sets VOF_THREADS
  std::vector<std::string> environment = {};  // NAME=value entries added or replaced
  // Shell text run before the program on the same line, e.g. "ulimit -s 64;"
  // or assignments that refer to variables (PATH=/x:"$PATH"); empty runs the
  // program without a shell.
  std::string shell_prefix = {};    // = {} keeps GCC 12 quiet about designated initializers
  long address_space_kib = 0;       // limit on the address space, 0 for none
  long file_size_bytes = 0;         // limit on the size of a written file, 0 for none
  bool remove_working_dir = false;  // run in a directory that is gone
  // Run in a directory (given by its absolute path) that cannot be written:
  // its mode made read and search for a user, and for root, who writes
  // through any mode, the directory mounted read-only over itself in a
  // mount namespace of the child's own.
  bool read_only_working_dir = false;
  bool merge_error_output = false;  // standard error joins standard output in `out`
};

struct RunResult {
  bool exited = false;
  int status = -1;  // exit status when exited, 128 + signal otherwise, as a shell says
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] a path) with `dir` as its working directory, or in
// the test's own working directory when `dir` is empty.
RunResult run_command(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                      const RunOptions& options = {});

// The path of a program in the build's bin directory.
std::string bin_path(std::string_view program);

// Runs bin/<program> with `arguments` in `dir`.
RunResult run_built(const std::filesystem::path& dir, const std::string& program,
                    const std::vector<std::string>& arguments = {}, const RunOptions& options = {});

// Runs a command line with /bin/sh in the test's working directory.
RunResult run_shell(const std::string& command, const RunOptions& options = {});

// `text` as one word for /bin/sh.
std::string shell_quoted(std::string_view text);

// Runs a command line with std::system; its exit status, 128 + signal when
// the shell was killed.
int shell_status(const std::string& command);

}  // namespace vof::test_support
