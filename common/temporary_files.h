#pragma once

// The temporaries a run has made and not yet put in place or removed, kept
// where a signal handler can reach them: a run ended by SIGINT, SIGTERM or
// SIGHUP removes them on its way out (see process_start.h) instead of
// leaving half-written files beside the results.

#include <string>

namespace vof {

// Notes `path` (relative to the working directory, which the programs never
// change) before the file is created. Returns the slot to forget it with.
// Throws ToolError when the name is too long or too many are open.
int remember_temporary(const std::string& path);

// Forgets the slot once the file has been renamed into place or removed.
void forget_temporary(int slot);

// Removes every remembered file. Async-signal-safe; does nothing in a
// process other than the one that remembered them (a child between fork
// and exec shares the memory but not the files' fate).
void remove_remembered_temporaries();

}  // namespace vof
