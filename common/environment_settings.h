#pragma once

// The environment settings the programs read, checked before a run touches
// any file: a value the program cannot take ends it with a UsageError
// (status 2) rather than being quietly replaced by a default. An empty
// value counts as unset.
// - VOF_THREADS: a positive whole number, the threads to use;
// - VOF_STAGE_TIMES: 1 prints the time of each stage on standard error, 0
//   does not.

namespace vof {

// Throws UsageError naming the first setting that is not valid.
void check_environment_settings();

}  // namespace vof
