/*
 * Creates a uniquely named directory, hands file work to the helpers in files.h and program runs
 * to run_built, and deletes the tree on destruction.
 */
#include "tests/support/scratch_dir.h"

#include <stdlib.h>

#include <stdexcept>

#include "tests/support/files.h"

namespace vof::test_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix) {
  // mkdtemp overwrites the six X in place, so the pattern must be a writable string and holds the
  // real name afterwards.
  std::string pattern = (fs::temp_directory_path() / prefix).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // A test may have taken away the write bit to make a run fail.
  std::error_code ignored;
  // The error_code overloads keep filesystem failures from throwing out of the destructor; a tree
  // that cannot be removed is left behind.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::read(std::string_view name) const { return read_file(file(name)); }

fs::path ScratchDir::write(std::string_view name, std::string_view bytes) const {
  const fs::path path = file(name);
  write_file(path, bytes);
  return path;
}

bool ScratchDir::exists(std::string_view name) const {
  std::error_code ignored;
  return fs::symlink_status(file(name), ignored).type() != fs::file_type::not_found;
}

std::vector<std::string> ScratchDir::names() const { return names_in(path_); }

RunResult ScratchDir::run(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options) const {
  return run_built(path_, program, arguments, options);
}

}  // namespace vof::test_support
