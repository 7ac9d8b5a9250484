/*
 * Runs a program in a forked child, waits for it and prints one line of figures about it. run
 * drives the path: the arguments become a MeasureRequest, run_measured forks and reaps the child,
 * and describe turns the Measurement into text. Between fork and exec the child only sets up its
 * directory and outputs; a failure there ends it with status 127, which the parent reports like
 * any other exit status.
 */
#include "bench/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/tool_error.h"

namespace vof::bench {

namespace {

// In the child: put a file on a descriptor, or end the child with status 127.
void redirect(const std::optional<std::string>& path, int target) {
  if (!path) return;
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || ::dup2(fd, target) < 0) {
    std::fprintf(stderr, "vof-measure: cannot write '%s': %s\n", path->c_str(),
                 std::strerror(errno));
    ::_exit(127);
  }
  ::close(fd);
}

[[noreturn]] void exec_child(const MeasureRequest& request, const std::vector<char*>& argv) {
  // The directory is entered before the outputs are opened, so relative output paths, and a
  // relative program path, are resolved inside it.
  if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) {
    std::fprintf(stderr, "vof-measure: cannot enter '%s': %s\n", request.directory.c_str(),
                 std::strerror(errno));
    ::_exit(127);
  }
  redirect(request.stdout_path, STDOUT_FILENO);
  redirect(request.stderr_path, STDERR_FILENO);
  ::execvp(argv[0], argv.data());
  // Reached only when execvp fails, as it does not return otherwise. The message goes to the
  // redirected standard error if one was given.
  std::fprintf(stderr, "vof-measure: cannot run '%s': %s\n", argv[0], std::strerror(errno));
  ::_exit(127);
}

}  // namespace

MeasureRequest parse_measure_arguments(std::span<const std::string_view> args) {
  MeasureRequest request;
  std::size_t a = 0;
  // Steps `a` onto the option's value, and the loop's own ++a then steps past it: for "-C dir --",
  // `a` goes from 0 to 1 here and to 2 in the loop.
  auto value = [&](std::string_view option) {
    if (a + 1 >= args.size()) throw ToolError(std::string(option) + " needs a value");
    return std::string(args[++a]);
  };
  for (; a < args.size(); ++a) {
    if (args[a] == "--") {
      ++a;
      break;
    }
    if (args[a] == "-C") {
      request.directory = value(args[a]);
    } else if (args[a] == "-o") {
      request.stdout_path = value(args[a]);
    } else if (args[a] == "-e") {
      request.stderr_path = value(args[a]);
    } else if (args[a] == "--kernel") {
      request.kernel_figures = true;
    } else {
      throw ToolError(
          "unknown option '" + std::string(args[a]) +
          "'\nusage: vof-measure [-C DIR] [-o STDOUT] [-e STDERR] [--kernel] -- PROGRAM [ARG...]");
    }
  }
  // Words after "--" are copied as they are, so a program's own -o or -e is not taken for one of
  // ours.
  for (; a < args.size(); ++a) request.command.emplace_back(args[a]);
  // Also reached when "--" was never given, since the loop then used up every argument.
  if (request.command.empty()) throw ToolError("no program to run after --");
  return request;
}

Measurement run_measured(const MeasureRequest& request) {
  std::vector<char*> argv;
  // The pointers borrow from request.command, which must stay unchanged until the child has called
  // exec.
  for (const auto& word : request.command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  std::fflush(nullptr);  // nothing buffered may be written twice by the child
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) throw ToolError(std::string("cannot start a process: ") + std::strerror(errno));
  // exec_child never returns, so only the parent goes on from here.
  if (child == 0) exec_child(request, argv);

  int status = 0;
  rusage usage{};
  // A signal can interrupt the wait while the child still runs; only then is it repeated.
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw ToolError(std::string("wait4 failed: ") + std::strerror(errno));
  }
  Measurement m;
  m.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.max_rss_kib = usage.ru_maxrss;  // Linux reports kibibytes
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  m.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  m.system_seconds = static_cast<double>(usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
  m.minor_faults = usage.ru_minflt;
  m.major_faults = usage.ru_majflt;
  return m;
}

std::string describe(const Measurement& m, bool kernel_figures) {
  char text[256];
  int n = std::snprintf(text, sizeof text, "wall_seconds %.6f max_rss_kib %ld exit_status %d",
                        m.wall_seconds, m.max_rss_kib, m.exit_status);
  // snprintf returns the length the whole text needs, so this check keeps the subtraction below
  // from wrapping around.
  if (kernel_figures && n > 0 && static_cast<std::size_t>(n) < sizeof text) {
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                  " system_seconds %.6f minor_faults %ld major_faults %ld", m.system_seconds,
                  m.minor_faults, m.major_faults);
  }
  return text;
}

int run(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const MeasureRequest request = parse_measure_arguments(args);
  const Measurement m = run_measured(request);
  std::printf("%s\n", describe(m, request.kernel_figures).c_str());
  // The child's own failure does not change this status; it is told only in the printed line.
  return 0;
}

}  // namespace vof::bench
