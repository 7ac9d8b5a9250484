#pragma once

// A fresh directory of a test's own under the system's temporary directory,
// removed with everything in it when the test is done. The built programs
// run in it as a user runs them in a directory of snapshots.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_program.h"

namespace vof::test_support {

class ScratchDir {
 public:
  // `prefix` starts the directory's name, so that one left behind by a
  // crashed test says which test made it.
  explicit ScratchDir(std::string_view prefix = "vof-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  std::filesystem::path file(std::string_view name) const { return path_ / name; }

  std::string read(std::string_view name) const;
  // Returns the path written, for tests that hand it to a reader.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;
  // True for any entry of that name, a dangling link included.
  bool exists(std::string_view name) const;
  // The names in the directory, sorted.
  std::vector<std::string> names() const;

  // Runs bin/<program> with `arguments` in this directory.
  RunResult run(const std::string& program, const std::vector<std::string>& arguments = {},
                const RunOptions& options = {}) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vof::test_support
