/*
 * Sets up process-wide state through prepare_process, which returns false at the first step that
 * reports failure. Standard descriptors are filled before the signal actions are set. From then on
 * a clean-up signal removes the remembered temporaries and ends the process by that same signal.
 */
#include "common/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "common/address_space.h"
#include "common/temporary_files.h"

namespace vof {

namespace {

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Otherwise a file opened later could land on descriptor 1 or 2 and receive text meant for
// standard output or error.
bool open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself, since those below are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      ::close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

extern "C" void remove_temporaries_and_die(int signal_number) {
  remove_remembered_temporaries();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  // The signal stays blocked while its handler runs, so raise alone would leave it pending;
  // unblocked, the default action ends the process here.
  sigset_t just_this;
  ::sigemptyset(&just_this);
  ::sigaddset(&just_this, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
}

bool install_cleanup_handlers() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_die;
  ::sigemptyset(&action.sa_mask);
  for (const int s : cleanup_signals) ::sigaddset(&action.sa_mask, s);  // one clean-up at a time
  action.sa_flags = SA_RESTART;
  for (const int s : cleanup_signals) {
    struct sigaction previous {};
    if (::sigaction(s, nullptr, &previous) != 0) return false;
    if (previous.sa_handler == SIG_IGN) continue;  // the caller wants it ignored
    if (::sigaction(s, &action, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace

bool prepare_process() {
  limit_address_space_use();
  if (!open_closed_standard_descriptors()) return false;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  // A write past the file size limit now fails with EFBIG instead of killing the process.
  if (::sigaction(SIGXFSZ, &ignore, nullptr) != 0) return false;
  return install_cleanup_handlers();
}

}  // namespace vof
