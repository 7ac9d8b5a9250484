#pragma once

// What every program does before anything else (run_main calls it):
// - descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
//   no file the run opens takes their place and receives its messages;
// - SIGXFSZ is ignored, so that a write past the file-size limit fails
//   with EFBIG and is reported like any other failed write;
// - SIGINT, SIGTERM and SIGHUP (unless they were ignored when the program
//   started, as under nohup) remove the run's temporaries, then end the
//   program by the same signal, so the caller sees the usual 128 + n;
// - the address space that grows with the thread count is kept small
//   (limit_address_space_use).

namespace vof {

// False when the standard descriptors cannot be made safe.
bool prepare_process();

}  // namespace vof
