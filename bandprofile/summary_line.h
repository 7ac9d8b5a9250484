#pragma once

// Stage 6, the summary line on standard output.

#include <cstdint>
#include <string>

namespace vof::bandprofile {

// "\nStatistics from %d vectors computed\n\n".
std::string summary_line(std::int64_t binned_total);

}  // namespace vof::bandprofile
