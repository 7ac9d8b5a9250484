#pragma once

// One run of vof-distance: the table in (`input` or --input), the distance
// file out (`output` or --output), the counts on standard output. Returns
// the exit status; failures throw ToolError (reported by run_main).

namespace vof::distance {

int run(int argc, const char* const* argv);

}  // namespace vof::distance
