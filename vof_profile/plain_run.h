#pragma once

// vof-profile-plain: every stage in its plain form (plain_pipeline.h;
// numbers through snprintf), the reference the tests compare vof-profile
// with. Its messages start with its own name.

namespace vof::profile {

// The whole run; returns the exit status.
int run_plain(int argc, const char* const* argv);

}  // namespace vof::profile
