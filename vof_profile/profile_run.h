#pragma once

// One vof-profile run: the arguments, the pipeline over the inputs
// (pipeline.h), the notes, the table.

namespace vof::profile {

// The whole run; returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace vof::profile
