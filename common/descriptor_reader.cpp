#include "common/descriptor_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/tool_error.h"

namespace vof {

namespace {

// Bytes asked for per read when the caller reads to the end.
constexpr std::size_t read_size = std::size_t{1} << 20;

}  // namespace

std::size_t read_descriptor(int fd, std::span<char> into, std::string_view source) {
  if (into.empty()) return 0;
  for (;;) {
    const ssize_t n = ::read(fd, into.data(), into.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) {
      throw ToolError("cannot read " + std::string(source) + ": " + std::strerror(errno));
    }
  }
}

void read_descriptor_blocks(int fd, std::size_t block_size, std::string_view source,
                            const std::function<void(std::string_view)>& consume) {
  const auto block = std::make_unique_for_overwrite<char[]>(block_size);
  while (const std::size_t n = read_descriptor(fd, {block.get(), block_size}, source)) {
    consume(std::string_view(block.get(), n));
  }
}

void read_descriptor_to_end(int fd, std::string& text, std::string_view source,
                            std::size_t size_hint) {
  std::size_t used = text.size();
  text.reserve(used + size_hint + read_size);
  for (;;) {
    // The size runs a read ahead of what was read, so the resize clears each
    // byte only once.
    if (text.size() < used + read_size) text.resize(used + read_size);
    const std::size_t n = read_descriptor(fd, {text.data() + used, read_size}, source);
    if (n == 0) break;
    used += n;
  }
  text.resize(used);
}

}  // namespace vof
