#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vof::test_support {
namespace {

int open_or_null(const std::filesystem::path& path, int flags) {
  return path.empty() ? ::open("/dev/null", O_RDWR) : ::open(path.c_str(), flags, 0600);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                           const ChildOptions& options)
    : terminate_first_(options.terminate_first) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> argp, envp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string where = dir.string();
  const int write_flags = O_WRONLY | O_CREAT | O_TRUNC;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ > 0) return;
  const int in_fd = ::open("/dev/null", O_RDONLY);
  const int out_fd = open_or_null(options.stdout_file, write_flags);
  const int err_fd = open_or_null(options.stderr_file, write_flags);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(where.c_str()) != 0) ::_exit(127);
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (options.address_space > 0 && !under_address_sanitizer()) {
    const rlimit limit{options.address_space, options.address_space};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  ::execve(argp[0], argp.data(), envp.data());
  ::_exit(127);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  if (terminate_first_) {
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::kill(pid_, SIGKILL);
  wait();
}

void ChildProcess::signal(int s) const { ::kill(pid_, s); }

bool ChildProcess::ended() const {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

int ChildProcess::wait() {
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
}

}  // namespace vof::test_support
