#pragma once

// A program started in a directory and not waited for, as a test catches a
// run in the middle: its signals get their default action whatever the test
// process inherited (as a shell gives a foreground job), its address space
// is bounded so that a broken run cannot take the machine, and the
// destructor stops and reaps it if the test ends first.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vof::test_support {

// True when this test binary runs under AddressSanitizer, whose shadow
// memory cannot live under an address-space limit.
constexpr bool under_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

struct ChildOptions {
  std::vector<std::string> environment;  // NAME=VALUE added to the test's own
  std::filesystem::path stdout_file;     // empty: /dev/null
  std::filesystem::path stderr_file;     // empty: /dev/null
  // A bound in bytes on what a broken run could take (0 for none); not set
  // under AddressSanitizer, whose children are built with it too.
  unsigned long long address_space = 0;
  bool terminate_first = false;  // the destructor's SIGTERM before SIGKILL
};

class ChildProcess {
 public:
  // argv[0] is the program's path. Throws std::runtime_error when fork fails.
  ChildProcess(const std::filesystem::path& dir, const std::vector<std::string>& argv,
               const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void signal(int s) const;
  // True once the program has ended (without reaping it).
  bool ended() const;
  // Waits for the end; the status as a shell reports it.
  int wait();

 private:
  pid_t pid_ = -1;
  bool terminate_first_ = false;
};

}  // namespace vof::test_support
