#pragma once

// One bandprofile.out run in the working directory: the arguments, the
// pipeline on `ensemble`, stats-output and the summary line.

#include "bandprofile/pipeline.h"

namespace vof::bandprofile {

// The whole run; returns the exit status.
int run(int argc, const char* const* argv, ReadingWay way = ReadingWay::by_size);

}  // namespace vof::bandprofile
