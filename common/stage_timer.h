#pragma once

// Per-stage wall-clock times for the benchmark harness. When the
// environment variable VOF_STAGE_TIMES is set to 1, each finished stage
// prints one line "stage NAME SECONDS" on standard error; otherwise the
// timer costs one clock read per stage and prints nothing.

#include <chrono>
#include <string_view>

namespace vof {

class StageTimer {
 public:
  StageTimer();  // reads VOF_STAGE_TIMES once

  // Ends the stage that began at the previous call (or at construction).
  void finish(std::string_view stage);

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point begin_;
};

}  // namespace vof
