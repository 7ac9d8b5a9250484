/*
 * Measures consecutive stages on the steady clock, each call closing one interval and opening the
 * next.
 */
#include "common/stage_timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vof {

StageTimer::StageTimer()
    : enabled_([] {
        const char* flag = std::getenv("VOF_STAGE_TIMES");
        return flag != nullptr && std::strcmp(flag, "1") == 0;
      }()),
      begin_(std::chrono::steady_clock::now()) {}

void StageTimer::finish(std::string_view stage) {
  const auto now = std::chrono::steady_clock::now();
  if (enabled_) {
    const double seconds = std::chrono::duration<double>(now - begin_).count();
    std::fprintf(stderr, "stage %.*s %.6f\n", static_cast<int>(stage.size()), stage.data(),
                 seconds);
  }
  // `now` was read before printing, so the time spent printing counts towards the next stage.
  begin_ = now;
}

}  // namespace vof
