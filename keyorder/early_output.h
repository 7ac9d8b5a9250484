#pragma once

// The output file, created and mapped for the whole text while the key command still
// prints, on a thread of its own where the run has threads: making the
// mapped buffer's pages ready then costs the run nothing, and when the key command
// ends first it overlaps the sort. Where the file cannot be created early
// it is created again, and the failure reported, when the lines are
// written; an output that is not a regular file (a fifo would wait for its
// reader) is left until then.

#include <cstddef>
#include <optional>
#include <span>
#include <thread>

#include "common/output_file.h"

namespace vof::keyorder {

class EarlyOutput {
 public:
  EarlyOutput() = default;
  ~EarlyOutput() { wait(); }
  EarlyOutput(const EarlyOutput&) = delete;
  EarlyOutput& operator=(const EarlyOutput&) = delete;

  // Begins the preparation of `path` with a mapped buffer of `bytes` bytes (at most
  // once), on a thread of its own when `threaded`, else here and now;
  // never throws.
  void start(const char* path, std::size_t bytes, bool threaded) noexcept;

  // Waits for the preparation; afterwards file() and buffer() hold its result
  // (no file when it was not made, an empty buffer when the file is to be
  // written as usual).
  void wait() noexcept;

  std::optional<OutputFile>& file() { return file_; }
  std::span<char> buffer() const { return buffer_; }

 private:
  void prepare(const char* path, std::size_t bytes) noexcept;

  std::thread thread_;
  std::optional<OutputFile> file_;
  std::span<char> buffer_;
};

}  // namespace vof::keyorder
