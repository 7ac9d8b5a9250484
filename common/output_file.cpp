#include "common/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "common/temporary_files.h"
#include "common/tool_error.h"

namespace vof {

namespace {

// Large enough that the number of system calls does not matter, small
// enough to stay out of the way of the tables held in memory.
constexpr std::size_t buffer_capacity = std::size_t{1} << 20;

// Pieces at least this large are written straight from the caller's bytes
// (after what is buffered): copying them into the buffer first would only
// add a pass over the memory.
constexpr std::size_t direct_write_size = buffer_capacity / 4;

// Links followed before giving up, as the kernel does.
constexpr int max_link_depth = 40;

// New files get 0666 less the umask, as fopen(path, "w") gives them.
constexpr mode_t new_file_mode = 0666;

[[noreturn]] void fail(const char* what, const std::string& path, int error_number) {
  throw ToolError(describe_errno(what, path, error_number));
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where writing to `path` finally lands: the end of its chain of links
// (which may not exist yet, for a dangling link), or `path` itself.
std::string resolve_links(const std::string& user_path, const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < max_link_depth; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    for (;;) {
      const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
      if (n < 0) fail("cannot create", user_path, errno);
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link grew meanwhile
    }
    current = target.starts_with('/') ? target : directory_of(current) + "/" + target;
  }
  fail("cannot create", user_path, ELOOP);
}

int open_for_writing(const std::string& user_path, const std::string& path, int flags) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, new_file_mode);
    if (fd >= 0) return fd;
    if (errno != EINTR) fail("cannot create", user_path, errno);
  }
}

// A name beside `target` that no other run is likely to pick; the exclusive
// creation settles the rare collision.
std::string temporary_name(const std::string& target, int attempt) {
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp%ld.%llx.%d", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(ticks), attempt);
  return directory_of(target) + "/." + base_name_of(target) + suffix;
}

// Writes every byte, continuing after short writes and interruptions.
void write_all(int fd, std::string_view bytes, const std::string& user_path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write", user_path, n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

OutputFile::OutputFile(const std::string& path, Mode mode) : path_(path) {
  target_path_ = mode == Mode::replace ? resolve_links(path_, path_) : path_;
  struct stat existing {};
  const bool exists = ::stat(target_path_.c_str(), &existing) == 0;
  if (mode == Mode::direct || (exists && !S_ISREG(existing.st_mode))) {
    // A device or a fifo cannot be replaced by renaming, and a directory
    // reports its own error here.
    fd_ = open_for_writing(path_, target_path_, O_CREAT | O_TRUNC);
    return;
  }
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string candidate = temporary_name(target_path_, attempt);
    // Noted before it exists, so that a signal at any moment finds it.
    const int slot = remember_temporary(candidate);
    // Readable too, which a writable mapping of it needs.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
    if (fd >= 0) {
      fd_ = fd;
      temporary_path_ = std::move(candidate);
      temporary_slot_ = slot;
      continue;
    }
    const int error_number = errno;
    forget_temporary(slot);
    if ((error_number != EEXIST && error_number != EINTR) || attempt > 100) {
      fail("cannot create", path_, error_number);
    }
  }
  // The replacement keeps the permissions of the file that it replaces.
  if (exists && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    const int error_number = errno;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_path_.c_str());
    forget_temporary(temporary_slot_);
    fail("cannot create", path_, error_number);
  }
}

OutputFile::~OutputFile() {
  if (mapped_ != nullptr) ::munmap(mapped_, reserved_);
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    forget_temporary(temporary_slot_);
  }
}

void OutputFile::write(std::string_view bytes) {
  // After commit() nothing may get lost; a mapped file is written in place.
  if (fd_ < 0 || mapped_ != nullptr) fail("cannot write", path_, EBADF);
  const bool direct = bytes.size() >= direct_write_size;
  if (!buffer_.empty() && (direct || buffer_.size() + bytes.size() > buffer_capacity)) {
    flush_buffer();
  }
  if (direct) {
    write_all(fd_, bytes, path_);
    written_ += bytes.size();
    return;
  }
  if (buffer_.capacity() < buffer_capacity) buffer_.reserve(buffer_capacity);
  buffer_.append(bytes);
}

void OutputFile::expect_size(std::uint64_t bytes) {
  if (fd_ < 0 || temporary_path_.empty() || written_ != 0 || !buffer_.empty() || bytes == 0) return;
  // Only a hint: where the room cannot be given, the writes report any lack of it.
  if (::fallocate(fd_, 0, 0, static_cast<off_t>(bytes)) == 0) reserved_ = bytes;
}

std::span<char> OutputFile::map_room(std::uint64_t bytes) {
  expect_size(bytes);
  // Only reserved room is mapped: a page that the file system could not
  // give when it is first written would end the program with SIGBUS.
  if (reserved_ != bytes || mapped_ != nullptr) return {};
  void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (room == MAP_FAILED) return {};
  mapped_ = static_cast<char*>(room);
  // Each page met for the first time by a write costs a fault; taking them
  // all here, in one call, is cheaper than on many threads at once later.
#ifdef MADV_POPULATE_WRITE
  ::madvise(room, bytes, MADV_POPULATE_WRITE);  // a hint only
#endif
  return {mapped_, static_cast<std::size_t>(bytes)};
}

void OutputFile::use_mapped(std::uint64_t used) {
  if (mapped_ == nullptr || used > reserved_) fail("cannot write", path_, EINVAL);
  written_ = used;
}

void OutputFile::flush_buffer() {
  std::string pending;
  pending.swap(buffer_);  // what fails is not offered to the file a second time
  write_all(fd_, pending, path_);
  written_ += pending.size();
  pending.clear();
  buffer_.swap(pending);  // keeps the capacity for the next pieces
}

void OutputFile::finish() {
  if (finished_) return;
  if (fd_ < 0) fail("cannot write", path_, EBADF);
  if (mapped_ != nullptr) {
    char* room = mapped_;
    mapped_ = nullptr;
    if (::munmap(room, reserved_) != 0) fail("cannot write", path_, errno);
  }
  flush_buffer();
  if (reserved_ > written_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
    fail("cannot write", path_, errno);
  }
  const int fd = fd_;
  fd_ = -1;
  // A full disk or a failed network store often shows only at the close;
  // close is not retried after EINTR, since the descriptor is gone either way.
  if (::close(fd) != 0 && errno != EINTR) fail("cannot write", path_, errno);
  finished_ = true;
}

void OutputFile::commit() {
  if (committed_) return;
  finish();
  if (!temporary_path_.empty() && ::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
    fail("cannot replace", path_, errno);
  }
  // Forgotten only after the rename: a signal in between would find no file.
  forget_temporary(temporary_slot_);
  committed_ = true;
}

void refuse_writing_over_input(const std::string& input_path, const std::string& output_path) {
  struct stat input {};
  struct stat output {};
  if (::stat(input_path.c_str(), &input) != 0 || ::stat(output_path.c_str(), &output) != 0) return;
  if (input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
    throw ToolError("cannot write '" + output_path + "': it is the same file as '" + input_path +
                    "', which this run reads");
  }
}

}  // namespace vof
