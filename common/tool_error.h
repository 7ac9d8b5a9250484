#pragma once

// The one error type the programs throw: its text is printed on standard
// error after the program's name, and the program exits with status 1.

#include <stdexcept>
#include <string>

namespace vof {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "cannot open 'input': No such file or directory" from a path, a verb and errno.
std::string describe_errno(const std::string& what, const std::string& path, int error_number);

}  // namespace vof
