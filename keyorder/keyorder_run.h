#pragma once

// One keyorder run in the working directory: the standard options, the
// settings, and the pipeline (pipeline.h).

namespace vof::keyorder {

// The fast run; returns the exit status. Arguments other than a lone
// --help, -h or --version are ignored.
int run(int argc, const char* const* argv);

}  // namespace vof::keyorder
