/*
 * Gives a test a private directory and runs a program in it through the shell, returning the exit
 * status and the printed text. Output is captured in files beside that directory, so the directory
 * itself holds just what the test and the program put there.
 */
#pragma once

// Helpers for the keyorder tests: fresh temporary directories, whole-file
// reading and writing, and running a built program in a directory.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vof::keyorder::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "keyorder-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the path is taken from pattern
    // after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy's destructor would remove the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Makes one shell word of the text: a'b becomes 'a'\''b', closing the quotes around an escaped
// one.
inline std::string quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) {
    if (c == '\'')
      q += "'\\''";
    else
      q.push_back(c);
  }
  return q + "'";
}

inline std::string program_path(const std::string& name) {
  return std::string(VOF_BIN_DIR) + "/" + name;
}

// Runs `program` (a file in the build's bin directory) in `dir`, with
// `environment` ("NAME=value ..." or empty) placed before it.
inline RunResult run_program(const TempDir& dir, const std::string& program,
                             const std::string& environment = "") {
  const std::filesystem::path out =
      dir.path().parent_path() / (dir.path().filename().string() + ".out");
  const std::filesystem::path err =
      dir.path().parent_path() / (dir.path().filename().string() + ".err");
  const std::string command = "cd " + quoted(dir.path().string()) + " && " + environment + " " +
                              quoted(program_path(program)) + " >" + quoted(out.string()) + " 2>" +
                              quoted(err.string()) + " </dev/null";
  // The status is the shell's: after a failed cd the program never starts and both texts are
  // empty.
  const int raw = std::system(command.c_str());
  RunResult result;
  if (WIFEXITED(raw))
    result.status = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw))
    result.status = 128 + WTERMSIG(raw);
  result.out = read_file(out);
  result.err = read_file(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

}  // namespace vof::keyorder::testing
