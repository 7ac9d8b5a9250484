/*
 * Prepares the output file and its mapped buffer through prepare(), on thread_ or inline; wait()
 * must join before file_ or buffer_ is read, since nothing else guards them.
 */
#include "keyorder/early_output.h"

#include <sys/stat.h>

#include <system_error>

namespace vof::keyorder {

void EarlyOutput::start(const char* path, std::size_t bytes, bool threaded) noexcept {
  // Assigning over a joinable thread would terminate the program.
  if (thread_.joinable() || file_) return;
  if (!threaded) {
    prepare(path, bytes);
    return;
  }
  try {
    thread_ = std::thread([this, path, bytes] { prepare(path, bytes); });
  } catch (const std::system_error&) {
    prepare(path, bytes);  // no thread: here, at once
  }
}

void EarlyOutput::wait() noexcept {
  if (thread_.joinable()) thread_.join();
}

void EarlyOutput::prepare(const char* path, std::size_t bytes) noexcept {
  struct stat existing {};
  if (::stat(path, &existing) == 0 && !S_ISREG(existing.st_mode)) return;
  try {
    file_.emplace(path, OutputFile::Mode::replace);
    buffer_ = file_->map_room(bytes);
  } catch (...) {
    // map_room can throw after emplace has succeeded, so the file is dropped along with the
    // buffer.
    buffer_ = {};
    file_.reset();
  }
}

}  // namespace vof::keyorder
