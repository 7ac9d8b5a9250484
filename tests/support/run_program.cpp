/*
 * Runs a program in a forked child and gathers its exit and output from files. run_command checks
 * the options and builds the environment, arguments and paths before the fork, so that exec_child
 * is left with little more than system calls; the parent waits, decodes the status and only then
 * reads the files. run_built and run_shell merely compose an argv for run_command. shell_status
 * stands apart: it uses std::system, so it captures nothing and takes no options.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof::test_support {

namespace fs = std::filesystem;

namespace {

// The name with its '=', so "A=1" gives "A=". Without an '=', npos + 1 wraps to 0 and the name is
// empty.
std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// This process's environment with the requested entries added or replaced.
std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> requested = options.environment;
  if (options.threads > 0) requested.push_back("VOF_THREADS=" + std::to_string(options.threads));
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Inherited entries of a requested name are dropped, as a second entry of the same name would
    // leave it to the program which one counts.
    const bool replaced = std::any_of(requested.begin(), requested.end(),
                                      [&](const auto& r) { return name_of(r) == name_of(entry); });
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), requested.begin(), requested.end());
  return entries;
}

// The shell runs the prefix and then the program with its arguments
// untouched, as "$@", so that no argument needs quoting.
std::vector<std::string> command_line(const std::vector<std::string>& argv,
                                      const RunOptions& options) {
  if (options.shell_prefix.empty()) return argv;
  // After -c and its text, sh takes the next word as $0; the "sh" fills that place so that argv[0]
  // becomes $1, the first word of "$@".
  std::vector<std::string> line = {"/bin/sh", "-c", options.shell_prefix + " \"$@\"", "sh"};
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive them unchanged. The
// closing null is the end mark execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Borrows its pointers from run_command's locals and arguments, which stay alive across the fork.
struct ChildSetup {
  const char* dir;  // nullptr to stay where the test runs
  const char* out_path;
  const char* err_path;
  const RunOptions& options;
};

// In the child, in `dir`: makes the working directory read-only for this
// process alone (see RunOptions::read_only_working_dir). False, with errno
// set, when it cannot.
bool make_working_dir_read_only(const char* dir) {
  // Root needs two mounts of `dir`: a bind mount ignores the read-only flag when it is made and
  // takes it only from the remount.
  if (::geteuid() != 0) return ::chmod(".", S_IRUSR | S_IXUSR) == 0;
  // Mounts made private first, so that the new one stays in this namespace.
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(dir, dir, nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
         ::chdir(dir) == 0;  // onto the read-only mount, off the directory beneath it
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void exec_child(const ChildSetup& setup, char* const* argp, char* const* envp) {
  // Opened before the chdir and any read-only mount, so neither affects where the output goes.
  const int out_fd = ::open(setup.out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = setup.options.merge_error_output
                         ? out_fd
                         : ::open(setup.err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int null_fd = ::open("/dev/null", O_RDONLY);
  // A failed setup ends with 127, which the parent sees as an ordinary exit status. _exit skips
  // the exit handlers and stdio buffers copied from the test process.
  if (out_fd < 0 || err_fd < 0 || null_fd < 0) ::_exit(127);
  if (setup.dir != nullptr && ::chdir(setup.dir) != 0) ::_exit(127);
  // Removed after the chdir, so the child already stands in it; rmdir takes only an empty
  // directory.
  if (setup.options.remove_working_dir && ::rmdir(setup.dir) != 0) ::_exit(127);
  ::dup2(null_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  // Comes after the dup2 calls, so that the reason lands in the captured error output.
  if (setup.options.read_only_working_dir && !make_working_dir_read_only(setup.dir)) {
    const char* reason = ::strerror(errno);
    const char head[] = "run_command: cannot make the working directory read-only: ";
    [[maybe_unused]] ssize_t written = ::write(2, head, sizeof head - 1);
    written = ::write(2, reason, ::strlen(reason));
    ::_exit(127);
  }
  // Soft and hard limit are set alike and survive the exec, so a shell prefix runs under them too.
  // 64 KiB becomes 65536 bytes.
  if (setup.options.address_space_kib > 0) {
    const rlim_t bytes = static_cast<rlim_t>(setup.options.address_space_kib) * 1024;
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
  }
  // Captured standard output is a regular file and counts as well; writing past the limit raises
  // SIGXFSZ, which by default ends the program.
  if (setup.options.file_size_bytes > 0) {
    const auto bytes = static_cast<rlim_t>(setup.options.file_size_bytes);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
  }
  ::execve(argp[0], argp, envp);
  ::_exit(127);
}

int wait_for(pid_t pid) {
  int wait_status = 0;
  // A signal handled by the test can interrupt the wait; the child is then still to be collected.
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return wait_status;
}

}  // namespace

RunResult run_command(const fs::path& dir, const std::vector<std::string>& argv,
                      const RunOptions& options) {
  if (argv.empty()) throw std::invalid_argument("run_command needs a program");
  if (options.remove_working_dir && dir.empty()) {
    throw std::invalid_argument("remove_working_dir needs a directory");
  }
  // The child uses `dir` again after changing into it, where a relative path would be looked up
  // from the wrong place.
  if (options.read_only_working_dir && !dir.is_absolute()) {
    throw std::invalid_argument("read_only_working_dir needs a directory's absolute path");
  }
  // Must live until both files have been read, since its destructor removes them.
  const ScratchDir capture("vof-capture");
  const std::string out_path = (capture / "stdout").string();
  const std::string err_path = (capture / "stderr").string();
  std::vector<std::string> env_strings = child_environment(options);
  std::vector<std::string> arg_strings = command_line(argv, options);
  const std::vector<char*> envp = pointers_to(env_strings);
  const std::vector<char*> argp = pointers_to(arg_strings);
  const ChildSetup setup{dir.empty() ? nullptr : dir.c_str(), out_path.c_str(), err_path.c_str(),
                         options};

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(setup, argp.data(), envp.data());
  const int wait_status = wait_for(pid);

  RunResult result;
  result.exited = WIFEXITED(wait_status);
  if (result.exited) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) {
    result.signal = WTERMSIG(wait_status);
    // A child ended by SIGKILL, signal 9, gets status 137 while `exited` stays false.
    result.status = 128 + result.signal;
  }
  result.out = read_file(out_path);
  // With merged output the child never creates the stderr file, and read_file would throw.
  if (!options.merge_error_output) result.err = read_file(err_path);
  return result;
}

std::string bin_path(std::string_view program) {
  return (fs::path(VOF_BIN_DIR) / program).string();
}

RunResult run_built(const fs::path& dir, const std::string& program,
                    const std::vector<std::string>& arguments, const RunOptions& options) {
  std::vector<std::string> argv = {bin_path(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_command(dir, argv, options);
}

RunResult run_shell(const std::string& command, const RunOptions& options) {
  return run_command({}, {"/bin/sh", "-c", command}, options);
}

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

int shell_status(const std::string& command) {
  const int raw = std::system(command.c_str());
  // Here -1 is std::system's own failure, not a wait status, so it is tested before the macros
  // decode `raw`.
  if (raw == -1) return -1;
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace vof::test_support
