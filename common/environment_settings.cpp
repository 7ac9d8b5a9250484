/*
 * Checks the settings one after the other and throws at the first bad one, so a bad thread count
 * hides a bad stage-times value. Unset and empty values pass.
 */
#include "common/environment_settings.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/threads.h"
#include "common/tool_error.h"

namespace vof {

namespace {

constexpr const char* stage_times_variable = "VOF_STAGE_TIMES";

[[noreturn]] void refuse(std::string_view name, std::string_view value, std::string_view wanted) {
  throw UsageError(std::string(name) + "=" + in_quotes(value) + " is not " + std::string(wanted));
}

}  // namespace

void check_environment_settings() {
  // A result of 0 from parse_thread_count counts as a refusal, so null and empty text are ruled
  // out before it is called.
  if (const char* threads = std::getenv(thread_count_variable.data());
      threads != nullptr && *threads != '\0' && parse_thread_count(threads) == 0) {
    refuse(thread_count_variable, threads, "a positive whole number of threads");
  }
  // Compares the exact text: "01" is refused although it reads as 1.
  if (const char* times = std::getenv(stage_times_variable); times != nullptr && *times != '\0' &&
                                                             std::string_view(times) != "0" &&
                                                             std::string_view(times) != "1") {
    refuse(stage_times_variable, times, "0 or 1");
  }
}

}  // namespace vof
