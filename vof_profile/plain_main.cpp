// vof-profile-plain: every stage in its plain form (the inputs read whole
// and joined, one value at a time; each row placed bin after bin; each
// bin's members gathered, then folded; numbers through snprintf), the
// reference the tests compare vof-profile with. Its messages start with its
// own name.

#include "common/run_main.h"
#include "vof_profile/plain_run.h"
#include "vof_profile/profile_usage.h"

int main(int argc, char** argv) {
  return vof::run_main(vof::profile::plain_program_name,
                       [&] { return vof::profile::run_plain(argc, argv); });
}
