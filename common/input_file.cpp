/*
 * Owns one read descriptor from opening to close and reads through it in pieces or to the end.
 * Reading has two modes, chosen by left_: negative means read until the descriptor reports its
 * end, otherwise left_ counts down the bytes still owed from the size noted by read_as_now. Both
 * read_some and read_to_end follow that mode, so read_as_now has to come before the reads it is to
 * bound.
 */
#include "common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/descriptor_reader.h"
#include "common/tool_error.h"

namespace vof {

InputFile::InputFile(const std::string& path) : InputFile(path, 0) {}

InputFile InputFile::open_without_waiting(const std::string& path) {
  InputFile file(path, O_NONBLOCK);
  // O_NONBLOCK serves the open alone; left set, a read from an empty pipe would fail with EAGAIN
  // instead of waiting.
  const int flags = ::fcntl(file.fd_, F_GETFL);
  if (flags == -1 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    throw ToolError(describe_errno("cannot read", path, errno));
  }
  return file;
}

InputFile InputFile::standard_input(const std::string& name) {
  InputFile file;
  file.path_ = name;
  // The destructor closes this duplicate and leaves descriptor 0 open; both share one file offset.
  file.fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (file.fd_ < 0) throw ToolError(describe_errno("cannot read", name, errno));
  return file;
}

InputFile::InputFile(const std::string& path, int extra_flags) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
  if (fd_ < 0) throw ToolError(describe_errno("cannot open", path, errno));
  // A directory opens without complaint and fails only at the first read;
  // say so now, before the caller creates any output.
  struct stat status {};
  // A constructor that throws gets no destructor call, so the descriptor is closed here by hand.
  if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw ToolError(describe_errno("cannot read", path, EISDIR));
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so the descriptor is closed once.
InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      reads_as_now_(other.reads_as_now_),
      left_(other.left_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    reads_as_now_ = other.reads_as_now_;
    left_ = other.left_;
  }
  return *this;
}

std::size_t InputFile::read_some(std::span<char> buffer) {
  if (left_ < 0) return read_descriptor(fd_, buffer, "'" + path_ + "'");
  const std::size_t wanted = std::min(buffer.size(), static_cast<std::size_t>(left_));
  // Returns before the read, since a 0 from an empty request would look like a shrunken file
  // below.
  if (wanted == 0) return 0;
  const std::size_t n = read_descriptor(fd_, buffer.first(wanted), "'" + path_ + "'");
  if (n == 0) {
    throw ToolError("cannot read '" + path_ + "': the file shrank while it was being read");
  }
  left_ -= static_cast<std::int64_t>(n);
  return n;
}

void InputFile::read_as_now() {
  reads_as_now_ = true;
  // Files that say they are empty may still have text (those of /proc):
  // they are read to their end.
  const std::int64_t size = regular_size();
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  // A 100-byte file standing at offset 30 leaves 70; a pipe, an empty file or an offset past the
  // end gives -1.
  left_ = size > 0 && at >= 0 && at <= size ? size - at : -1;
}

std::string InputFile::read_to_end() {
  if (left_ >= 0) {
    std::string text(static_cast<std::size_t>(left_), '\0');
    // Short reads are normal; each pass adds at least one byte or throws, so the loop ends.
    for (std::size_t got = 0; got < text.size();) {
      got += read_some(std::span<char>(text.data() + got, text.size() - got));
    }
    return text;
  }
  const std::int64_t size = regular_size();
  std::string text;
  read_descriptor_to_end(fd_, text, "'" + path_ + "'",
                         size > 0 ? static_cast<std::size_t>(size) : 0);
  return text;
}

std::int64_t InputFile::regular_size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

std::string InputFile::kind() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return "a file of unknown kind";
  if (S_ISREG(status.st_mode)) return "a regular file";
  if (S_ISFIFO(status.st_mode)) return "a FIFO";
  if (S_ISCHR(status.st_mode)) return "a character device";
  if (S_ISBLK(status.st_mode)) return "a block device";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  return "a special file";
}

}  // namespace vof
