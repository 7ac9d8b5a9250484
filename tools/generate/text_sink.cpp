/*
 * Wraps one file descriptor, which is closed here only if it was opened here, so standard output
 * stays open.
 */
#include "tools/generate/text_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/tool_error.h"

namespace vof::generate {

TextSink::TextSink(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw ToolError(describe_errno("cannot create", path, errno));
  owned_ = true;
}

TextSink::~TextSink() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void TextSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The system may accept only part of the bytes; the loop sends the rest and repeats
    // interrupted calls.
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw ToolError(describe_errno("cannot write", path_, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TextSink::close() {
  if (!owned_ || fd_ < 0) return;
  const int fd = fd_;
  // Cleared before closing, so the destructor does not close the descriptor again when this
  // throws.
  fd_ = -1;
  if (::close(fd) != 0) throw ToolError(describe_errno("cannot write", path_, errno));
}

}  // namespace vof::generate
