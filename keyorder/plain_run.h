#pragma once

// keyorder-plain: every stage in its plain form (one getline from each pipe
// in turn, strtod per key, the record quicksort on one thread, one write per
// line), with messages under its own name. The tests hold the fast program
// to its bytes and statuses.

namespace vof::keyorder {

int run_plain(int argc, const char* const* argv);

}  // namespace vof::keyorder
