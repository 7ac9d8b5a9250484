#pragma once

// One run of gapfinder.out in the working directory: `input` in, `output`
// and `_Area_ULeye` out, progress lines on standard output; the stages are
// those of run_pipeline (pipeline.h). Returns the exit
// status; failures throw ToolError (reported by run_main).

#include <string_view>

namespace vof::gapfinder {

inline constexpr std::string_view program_name = "gapfinder.out";

int run(int argc, const char* const* argv);

}  // namespace vof::gapfinder
