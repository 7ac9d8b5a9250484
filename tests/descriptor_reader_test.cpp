/*
 * Reads from a pipe to its end and in blocks, and checks that the bytes arrive complete and in
 * order. A thread writes the text in pieces and then closes its end, which the reading side sees
 * as the end of input. The last test checks how a failed read names its source.
 */
#include "common/descriptor_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "common/tool_error.h"

namespace vof {
namespace {

// A pipe whose writer sends `text` in pieces of `piece` bytes from a thread,
// so reads come back short and at arbitrary places.
struct FedPipe {
  int fds[2] = {-1, -1};
  std::jthread writer;
  FedPipe(std::string text, std::size_t piece) {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    // Started once the pipe exists, as the thread uses fds through this; the object must therefore
    // stay where it is.
    writer = std::jthread([this, text = std::move(text), piece] {
      for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = std::min(piece, text.size() - at);
        if (::write(fds[1], text.data() + at, n) != static_cast<ssize_t>(n)) break;
      }
      ::close(fds[1]);
    });
  }
  ~FedPipe() {
    // The join waits for the writer, which blocks while the pipe is full, so a test has to read
    // the whole text before this runs.
    writer.join();
    ::close(fds[0]);
  }
};

std::string text_of(std::size_t n) {
  std::string text;
  // As 7 and 26 share no factor, the letters repeat only every 26 bytes, and most shifts or losses
  // show.
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + (i * 7) % 26));
  return text;
}

TEST(DescriptorReader, ToEndGivesEveryByteWhateverTheHint) {
  for (const std::size_t n : {0u, 1u, 4095u, 3000000u}) {
    // The hint may be missing, too small or one too large without changing the result.
    for (const std::size_t hint : {std::size_t{0}, n / 2, n + 1}) {
      const std::string text = text_of(n);
      FedPipe pipe(text, 70001);
      std::string read = "kept ";
      read_descriptor_to_end(pipe.fds[0], read, "the pipe", hint);
      EXPECT_EQ(read, "kept " + text) << n << " " << hint;
    }
  }
}

TEST(DescriptorReader, BlocksArriveInOrderAndNoneLargerThanAsked) {
  const std::string text = text_of(1000003);
  FedPipe pipe(text, 4099);
  std::string joined;
  read_descriptor_blocks(pipe.fds[0], 65536, "the pipe", [&](std::string_view block) {
    EXPECT_LE(block.size(), 65536u);
    EXPECT_FALSE(block.empty());
    joined.append(block);
  });
  EXPECT_EQ(joined, text);
}

TEST(DescriptorReader, FailureNamesTheSource) {
  char buffer[8];
  // A request for no bytes returns 0 even on a bad descriptor.
  EXPECT_EQ(read_descriptor(-1, {buffer, 0}, "nothing"), 0u);
  try {
    read_descriptor(-1, buffer, "the output of the key command");
    FAIL() << "read from a closed descriptor";
  } catch (const ToolError& e) {
    EXPECT_STREQ(e.what(), "cannot read the output of the key command: Bad file descriptor");
  }
}

}  // namespace
}  // namespace vof
