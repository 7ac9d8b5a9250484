#pragma once

// The two awk commands and the pipes they print into. The command texts are
// composed only of fixed text, the validated digits of the field number and
// the header's line number; the table file is named by the commands' input
// redirection alone.

#include <cstdio>
#include <string>
#include <string_view>

#include "keyorder/key_token.h"

namespace vof::keyorder {

inline constexpr const char* table_path = "input-to-sort";

// The two commands as messages name them.
inline constexpr std::string_view key_command_name = "the key command";
inline constexpr std::string_view line_command_name = "the line command";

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

}  // namespace vof::keyorder
