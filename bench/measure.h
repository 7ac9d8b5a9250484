#pragma once

// Runs one program as a child process and measures it the way the
// benchmark reports it: wall-clock time from fork to reaped exit and the
// child's peak resident memory (ru_maxrss from wait4).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vof::bench {

struct MeasureRequest {
  std::string directory;                   // run the program there ("" = here)
  std::optional<std::string> stdout_path;  // redirect the child's standard output
  std::optional<std::string> stderr_path;  // and its standard error
  std::vector<std::string> command;        // program (searched on PATH) and arguments
  bool kernel_figures = false;             // --kernel: describe the system time and faults too
};

struct Measurement {
  double wall_seconds = 0;
  long max_rss_kib = 0;
  int exit_status = 0;        // 128 + signal number when a signal ended the child
  double system_seconds = 0;  // CPU time in the kernel (ru_stime), all threads
  long minor_faults = 0;      // page faults served without a read (ru_minflt)
  long major_faults = 0;      // page faults that waited for a read (ru_majflt)
};

// Throws ToolError on a usage error.
MeasureRequest parse_measure_arguments(std::span<const std::string_view> args);

// Throws ToolError when the child cannot be started.
Measurement run_measured(const MeasureRequest& request);

// "wall_seconds 1.234567 max_rss_kib 12345 exit_status 0", and with
// `kernel_figures` then " system_seconds 0.123456 minor_faults 123 major_faults 0"
std::string describe(const Measurement& m, bool kernel_figures = false);

int run(int argc, char** argv);

}  // namespace vof::bench
