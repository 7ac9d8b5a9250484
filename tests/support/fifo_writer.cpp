#include "tests/support/fifo_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace vof::test_support {

FifoWriter::FifoWriter(const std::filesystem::path& path, std::string text)
    : text_(std::move(text)) {
  std::filesystem::remove(path);
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  writer_ = std::thread([this, name = path.string()] {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (std::size_t at = 0; at < text_.size();) {
      const ssize_t n = ::write(fd, text_.data() + at, text_.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
}

FifoWriter::~FifoWriter() { writer_.join(); }

}  // namespace vof::test_support
