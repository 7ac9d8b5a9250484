#pragma once

// Running the built gapfinder programs in a fresh scratch directory, and
// writing vector tables as text, for the end-to-end tests.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vof::gapfinder::testing {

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

// One input row: x, y, z, u, v, w, weight, phase, area.
struct InputRow {
  double x, y, z, u, v, w, weight, phase, area;
};

// Exact text of a value ("%.17g" reads back to the same bits; NaN and the
// infinities as the reader takes them).
inline std::string exact_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

inline std::string table_text(const std::vector<InputRow>& rows) {
  std::string text;
  for (const InputRow& r : rows) {
    for (double v : {r.x, r.y, r.z, r.u, r.v, r.w, r.weight, r.phase, r.area}) {
      text += exact_text(v);
      text += ' ';
    }
    text += '\n';
  }
  return text;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A directory of its own, removed with everything in it at the end of the
// test; the programs run in work().
class Scratch {
 public:
  Scratch() {
    std::random_device seed;
    root_ = fs::temp_directory_path() /
            ("gapfinder-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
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
  std::string read(const std::string& name) const { return read_file(file(name)); }
  void write(const std::string& name, const std::string& text) const {
    write_file(file(name), text);
  }
  bool exists(const std::string& name) const {
    std::error_code ignored;
    return fs::symlink_status(file(name), ignored).type() != fs::file_type::not_found;
  }
  // The names in work(), sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(work())) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Runs bin/<program> with the arguments in work(); threads > 0 sets
  // VOF_THREADS; `shell_setup` runs in the same shell first (a ulimit).
  RunResult run(const std::string& program, const std::vector<std::string>& arguments,
                int threads = 0, const std::string& shell_setup = "") const {
    std::string command = "cd '";
    command += work().string();
    command += "' && ";
    command += shell_setup;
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

// Writes a generated field of about `rows` rows as `name` in the scratch
// directory and returns the number of rows written.
inline long long generate_field(const Scratch& scratch, long long rows, int seed, bool shuffled,
                                const std::string& name = "input") {
  std::string command =
      std::string(VOF_BIN_DIR) + "/vof-generate field --rows " + std::to_string(rows) + " --seed " +
      std::to_string(seed) + (shuffled ? " --shuffle" : "") + " --output '" +
      scratch.file(name).string() + "' 2>'" + scratch.file("generated").string() + "'";
  if (std::system(command.c_str()) != 0) return -1;
  // "vof-generate: wrote N rows ..."
  const std::string report = scratch.read("generated");
  const auto at = report.find("wrote ");
  std::error_code ignored;
  fs::remove(scratch.file("generated"), ignored);
  return at == std::string::npos ? -1 : std::atoll(report.c_str() + at + 6);
}

inline constexpr const char* fast_program = "gapfinder.out";
inline constexpr const char* plain_program = "gapfinder-plain";

// The standard output of a complete run.
inline std::string progress_text(const std::string& y_cutoff, const std::string& x_cutoff,
                                 long long rows, long long vof) {
  return "yCutoff: " + y_cutoff + "\nxCutoff: " + x_cutoff +
         "\n\nNumber of All Vectors: " + std::to_string(rows) +
         "\nNumber of VOF vectors: " + std::to_string(vof) + "\n\nNearest Distances to VOF for " +
         std::to_string(rows) + " Vectors Found\n\n";
}

}  // namespace vof::gapfinder::testing
