#pragma once

// A FIFO that a thread of its own fills with given text: how the tests give
// a reader a pipe, whose blocks are read rather than mapped.

#include <filesystem>
#include <string>
#include <thread>

namespace vof::test_support {

class FifoWriter {
 public:
  // Makes the FIFO `path` (replacing any file of that name) and starts
  // writing `text` to it; the writer blocks until a reader opens it.
  FifoWriter(const std::filesystem::path& path, std::string text);
  // Waits for the writer: declare the reader's file after this object, so
  // that the file is closed first.
  ~FifoWriter();
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  std::string text_;
  std::thread writer_;
};

}  // namespace vof::test_support
