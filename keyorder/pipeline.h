#pragma once

// keyorder's stages in order, written once: the table's key token, the keys
// and lines paired through the two awk commands (with the output made ready
// meanwhile), the record sort, and sorted-ascending put in place.

#include "common/stage_timer.h"

namespace vof::keyorder {

// Sorts the table in the working directory into sorted-ascending on up to
// `threads` threads, each stage timed by `timer`; returns the exit status.
// A table without data lines sorts to an empty output; no command starts.
int sort_table(int threads, StageTimer& timer);

}  // namespace vof::keyorder
