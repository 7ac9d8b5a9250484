#pragma once

// Running the built programs the way a user on a shared cluster does, in a
// fresh directory, with files, links, limits and environments set up to
// fail, and looking at what they leave behind.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vof::reliability {

namespace fs = std::filesystem;

// The three programs: their fixed input and output names, arguments that
// make a normal run, a small valid input, and the literal twin.
struct ProgramCase {
  std::string name;
  std::string plain;  // the -plain twin's file name
  std::vector<std::string> arguments;
  std::string input;
  std::vector<std::string> outputs;
  std::string sample;
};

inline const std::vector<ProgramCase>& program_cases() {
  static const std::vector<ProgramCase> cases = {
      {"gapfinder.out",
       "gapfinder-plain",
       {"0.5", "2", "0"},
       "input",
       {"output", "_Area_ULeye"},
       "0 0 0 1 2 3 1 1 0\n"
       "1 1 0 1 2 3 1 0 0.5\n"
       "2 2 1 1 2 3 1 -1 0\n"
       "3 3 1 4 5 6 2 1 0\n"
       "4 4 2 1 1 1 1 0 0.25\n"},
      {"bandprofile.out",
       "bandprofile-plain",
       {"0.05", "1"},
       "ensemble",
       {"stats-output"},
       "1 2 3 1 0\n0.5 0.5 0.5 2 0.04\n1 1 1 1 -0.25\n2 2 2 1 0.5\n"},
      {"keyorder",
       "keyorder-plain",
       {},
       "input-to-sort",
       {"sorted-ascending"},
       "2 header\nb 3 x\na 1 y\nc 2 z\n"},
  };
  return cases;
}

inline void PrintTo(const ProgramCase& p, std::ostream* os) { *os << p.name; }

// Names of the programs that this build holds, from the build definitions.
inline bool program_built(const std::string& name) {
  return fs::exists(fs::path(VOF_BIN_DIR) / name);
}

inline std::string bin_path(const std::string& name) {
  return (fs::path(VOF_BIN_DIR) / name).string();
}

// A fresh directory under the system's temporary directory, removed (with
// everything in it) at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vof-reliability-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry below `dir` (links not followed), as paths relative to it.
inline std::set<std::string> list_tree(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  return names;
}

struct Outcome {
  bool exited = false;
  int status = -1;  // exit status when exited
  int signal = 0;   // the signal that ended it otherwise
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> environment;  // NAME=value entries added or replaced
  long address_space_kib = 0;            // ulimit -v for the program, 0 for none
  bool remove_working_dir = false;       // run in a directory that is gone
};

// Runs `argv` (argv[0] a path) with `dir` as its working directory; its
// standard output and error go to files outside `dir`, so they add nothing
// to the directory's listing.
inline Outcome run_in(const fs::path& dir, const std::vector<std::string>& argv,
                      const RunOptions& options = {}) {
  TempDir capture;
  const std::string out_path = (capture / "stdout").string();
  const std::string err_path = (capture / "stderr").string();

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('=') + 1);
    const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                      [&](const std::string& o) { return o.rfind(key, 0) == 0; });
    if (!replaced) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || null_fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    if (options.remove_working_dir && ::rmdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (options.address_space_kib > 0) {
      const rlim_t bytes = static_cast<rlim_t>(options.address_space_kib) * 1024;
      const rlimit limit{bytes, bytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  Outcome o;
  o.exited = WIFEXITED(wait_status);
  if (o.exited) o.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) o.signal = WTERMSIG(wait_status);
  o.out = read_file(out_path);
  o.err = read_file(err_path);
  return o;
}

inline Outcome run_program(const ProgramCase& p, const fs::path& dir,
                           const RunOptions& options = {}, bool plain = false) {
  std::vector<std::string> argv = {bin_path(plain ? p.plain : p.name)};
  argv.insert(argv.end(), p.arguments.begin(), p.arguments.end());
  return run_in(dir, argv, options);
}

// True when standard error holds a line "<program>: <message>" (a child
// command such as the shell may have written lines of its own before it).
inline bool has_message(const Outcome& o, const std::string& program) {
  const std::string head = program + ": ";
  for (std::size_t at = 0; at < o.err.size();) {
    const std::size_t end = std::min(o.err.find('\n', at), o.err.size());
    if (o.err.compare(at, head.size(), head) == 0 && end > at + head.size()) return true;
    at = end + 1;
  }
  return false;
}

// An error as any failure must look: a normal exit with a non-zero status
// and the program's message.
inline bool is_clean_error(const Outcome& o, const std::string& program) {
  return o.exited && o.status != 0 && has_message(o, program);
}

// The common case of it: status 1.
inline bool is_clean_failure(const Outcome& o, const std::string& program) {
  return is_clean_error(o, program) && o.status == 1;
}

inline std::string describe(const Outcome& o) {
  std::string s =
      o.exited ? "exit " + std::to_string(o.status) : "signal " + std::to_string(o.signal);
  return s + "\nstdout: " + o.out.substr(0, 400) + "\nstderr: " + o.err.substr(0, 400);
}

// True when this test binary runs under AddressSanitizer, whose shadow
// memory cannot live under an address-space limit.
constexpr bool under_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace vof::reliability
