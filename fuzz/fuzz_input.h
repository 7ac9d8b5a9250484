#pragma once

// Helpers the fuzz targets share: taking typed values off the front of the
// fuzzer's bytes, putting bytes where the file-reading stages can open them,
// and stopping loudly on a mismatch (libFuzzer records the input on abort).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace vof::fuzz {

// Reads values off the front of the input; past its end every value is 0.
class ByteTaker {
 public:
  ByteTaker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }

  double raw_double() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // One of a few values that matter at the edges of the arithmetic, or a
  // raw bit pattern.
  double interesting_double() {
    static constexpr double table[] = {0.0, -0.0, 1.0, -1.0, 0.05, 0.5, 2.0, 1e-300, 1e300, 0.1};
    const std::uint8_t pick = byte();
    if (pick < 2 * std::size(table)) return table[pick % std::size(table)];
    return raw_double();
  }

  std::string_view rest() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

[[noreturn]] inline void mismatch(const char* what) {
  std::fprintf(stderr, "fuzz mismatch: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) mismatch(what);
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An anonymous in-memory file holding `bytes`, opened by the readers through
// its /proc path: no file system is touched and nothing is left behind.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(memfd_create("fuzz-input", 0)) {
    check(fd_ >= 0, "memfd_create failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      check(n > 0, "writing the memory file failed");
      done += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace vof::fuzz
