#pragma once

// The error types the programs throw: the text is printed on standard error
// after the program's name. A ToolError ends the program with status 1; a
// UsageError (a command line or setting that the program cannot take) with
// status 2, followed by the usage line when it has one.

#include <stdexcept>
#include <string>

namespace vof {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int usage_error_status = 2;

class UsageError : public ToolError {
 public:
  explicit UsageError(const std::string& message, std::string usage = {})
      : ToolError(message), usage_(std::move(usage)) {}
  // "gapfinder.out Z_SPACING ...", or empty.
  const std::string& usage() const { return usage_; }

 private:
  std::string usage_;
};

// "cannot open 'input': No such file or directory" from a path, a verb and errno.
std::string describe_errno(const std::string& what, const std::string& path, int error_number);

}  // namespace vof
