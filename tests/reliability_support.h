#pragma once

// Running the built programs the way a user on a shared cluster does, in a
// fresh directory, with files, links, limits and environments set up to
// fail, and looking at what they leave behind.

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace vof::reliability {

namespace fs = std::filesystem;

using test_support::bin_path;
using test_support::list_tree;
using test_support::read_file;
using test_support::run_built;
using test_support::run_command;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;
using test_support::write_file;

// The three programs: their fixed input and output names, arguments that
// make a normal run, a small valid input, and the plain twin.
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

// Every entry below `dir` with what it holds: a file's bytes, a link's
// target, or its kind. Two equal snapshots mean that a run changed nothing
// there: no file emptied, replaced or deleted, and none added.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const std::string& name : list_tree(dir)) {
    const fs::path path = dir / name;
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
      entries[name] = "link to " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      entries[name] = "file: " + read_file(path);
    } else {
      entries[name] = fs::is_directory(status) ? "directory" : "other";
    }
  }
  return entries;
}

inline RunResult run_program(const ProgramCase& p, const fs::path& dir,
                             const RunOptions& options = {}, bool plain = false) {
  return run_built(dir, plain ? p.plain : p.name, p.arguments, options);
}

// True when standard error holds a line "<program>: <message>" (a child
// command such as the shell may have written lines of its own before it).
inline bool has_message(const RunResult& o, const std::string& program) {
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
inline bool is_clean_error(const RunResult& o, const std::string& program) {
  return o.exited && o.status != 0 && has_message(o, program);
}

// The common case of it: status 1.
inline bool is_clean_failure(const RunResult& o, const std::string& program) {
  return is_clean_error(o, program) && o.status == 1;
}

inline std::string describe(const RunResult& o) {
  std::string s =
      o.exited ? "exit " + std::to_string(o.status) : "signal " + std::to_string(o.signal);
  return s + "\nstdout: " + o.out.substr(0, 400) + "\nstderr: " + o.err.substr(0, 400);
}

using test_support::under_address_sanitizer;

}  // namespace vof::reliability
