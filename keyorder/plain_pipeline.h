#pragma once

// The plain form of pipeline.h, built only from the plain stages, on one
// thread, with messages under keyorder-plain's name.

#include "common/stage_timer.h"

namespace vof::keyorder {

// Sorts the table in the working directory into sorted-ascending; returns
// the exit status.
int sort_table_plain(StageTimer& timer);

}  // namespace vof::keyorder
