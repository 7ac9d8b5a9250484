/*
 * Composes the awk command lines from a key token and runs a command through popen, its output
 * read from the stream. A caller that needs to know whether the command succeeded must call
 * close(), which turns a bad wait status into a ToolError; the destructor drops the status.
 */
#include "keyorder/awk_pipes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/tool_error.h"

namespace vof::keyorder {

namespace {

// The pipes are widened to this size where the system allows, so the
// commands rarely wait for the reader.
constexpr std::size_t pipe_size = std::size_t{1} << 20;

// The digits are pasted into a shell command, where a quote would end the awk program.
void require_digits(std::string_view digits) {
  if (digits.empty() || digits.size() > max_token_digits ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    throw ToolError("internal error: a key field number that is not 1 to 15 digits");
  }
}

std::string after_header(const KeyToken& token) {
  if (token.header_line < 1) throw ToolError("internal error: a header line number below 1");
  return "awk '{if(NR>" + std::to_string(token.header_line) + ") print $";
}

constexpr const char* command_end = ";}'<input-to-sort";

}  // namespace

std::string key_command(const KeyToken& token) {
  require_digits(token.digits);
  return after_header(token) + token.digits + command_end;
}

std::string line_command(const KeyToken& token) { return after_header(token) + "0" + command_end; }

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    std::string text = "exited with status " + std::to_string(code);
    // The shell that popen starts exits with 127 when it cannot find the command.
    if (code == 127) text += " (is awk on the search path?)";
    return text;
  }
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

CommandPipe::CommandPipe(const std::string& command, std::string what)
    : command_(command), what_(std::move(what)) {
  std::fflush(nullptr);  // nothing buffered is handed down to the command twice
  // popen may fail without setting errno; cleared, it cannot report an older error.
  errno = 0;
  stream_ = ::popen(command_.c_str(), "r");
  if (stream_ == nullptr) {
    throw ToolError("cannot start " + what_ + " '" + command_ +
                    "': " + (errno != 0 ? std::strerror(errno) : "popen failed"));
  }
#ifdef F_SETPIPE_SZ
  ::fcntl(fileno(stream_), F_SETPIPE_SZ, static_cast<int>(pipe_size));  // a hint only
#endif
}

CommandPipe::~CommandPipe() {
  if (stream_ != nullptr) ::pclose(stream_);
}

void CommandPipe::close() {
  FILE* stream = stream_;
  // Cleared before any throw, so the destructor does not pclose the stream a second time. The
  // stream must still be open here, so close() is called at most once.
  stream_ = nullptr;
  const int status = ::pclose(stream);
  if (status == -1) {
    throw ToolError("cannot wait for " + what_ + " '" + command_ + "': " + std::strerror(errno));
  }
  if (status != 0) {
    throw ToolError(what_ + " '" + command_ + "' " + describe_wait_status(status));
  }
}

}  // namespace vof::keyorder
