#pragma once

// Runs a built program in a fresh scratch directory and collects what it
// printed, for the end-to-end tests of bandprofile.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vof::bandprofile::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end of the test. The program runs in work().
class Scratch {
 public:
  Scratch() {
    std::random_device seed;
    root_ = fs::temp_directory_path() /
            ("bandprofile-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    fs::create_directories(root_ / "work");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  fs::path work() const { return root_ / "work"; }
  fs::path file(const std::string& name) const { return work() / name; }

  // Runs bin/<program> with the arguments in work(); threads > 0 sets VOF_THREADS.
  RunResult run(const std::string& program, const std::vector<std::string>& arguments,
                int threads = 0) const {
    // Built with += only: GCC 12 warns falsely about "literal" + std::string.
    std::string command = "cd '";
    command += work().string();
    command += "' && ";
    if (threads > 0) command += "VOF_THREADS=" + std::to_string(threads) + " ";
    command += "'";
    command += VOF_BIN_DIR;
    command += "/";
    command += program;
    command += "'";
    for (const std::string& a : arguments) {
      command += " '";
      command += a;
      command += "'";
    }
    command += " >'";
    command += (root_ / "stdout").string();
    command += "' 2>'";
    command += (root_ / "stderr").string();
    command += "'";
    const int raw = std::system(command.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(root_ / "stdout");
    result.err = read_file(root_ / "stderr");
    return result;
  }

 private:
  fs::path root_;
};

}  // namespace vof::bandprofile::testing
