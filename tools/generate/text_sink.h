#pragma once

// Where generated text goes: a file (created or emptied) or standard
// output, written with large writes; every failure is a ToolError, so a
// full disk never leaves a silently truncated sample.

#include <string>
#include <string_view>

namespace vof::generate {

class TextSink {
 public:
  // "-" is standard output.
  explicit TextSink(const std::string& path);
  ~TextSink();
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void write(std::string_view bytes);
  void close();  // reports a failed close; the destructor only tidies up

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace vof::generate
