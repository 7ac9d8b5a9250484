#pragma once

// The two awk commands and the pipes they print into. The command texts are
// composed only of fixed text, the validated digits of the field number and
// the header's line number; the table file is named by the commands' input
// redirection alone.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "keyorder/key_token.h"

namespace vof::keyorder {

inline constexpr const char* table_path = "input-to-sort";

// Prints the key field of every line after the header.
std::string key_command(const KeyToken& token);

// Prints every line after the header, whole.
std::string line_command(const KeyToken& token);

// One command started with popen(command, "r"), closed and waited for with
// pclose. The destructor closes a pipe that was not closed explicitly (a
// command still printing then ends on the broken pipe).
class CommandPipe {
 public:
  // `what` names the command in messages ("the key command").
  CommandPipe(const std::string& command, std::string what);  // throws ToolError
  ~CommandPipe();
  CommandPipe(const CommandPipe&) = delete;
  CommandPipe& operator=(const CommandPipe&) = delete;

  FILE* stream() const { return stream_; }
  const std::string& what() const { return what_; }

  // Closes the pipe and waits for the command; throws ToolError unless it
  // exited with status 0.
  void close();

 private:
  FILE* stream_ = nullptr;
  std::string command_;
  std::string what_;
};

// "exited with status 2", "was killed by signal 9", ... for a wait status.
std::string describe_wait_status(int status);

// Reads up to `capacity` bytes into `into`, retrying on interruption; 0 at
// the end. Throws ToolError (naming `what`) on a read error.
std::size_t read_some(int fd, char* into, std::size_t capacity, const std::string& what);

// Reads the descriptor to its end in large blocks, handing each block to
// `consume`; throws ToolError (naming `what`) on a read error.
void read_blocks(int fd, const std::string& what,
                 const std::function<void(std::string_view)>& consume);

}  // namespace vof::keyorder
