#pragma once

// The plain form of stage 5: stats-output through fprintf.

#include <span>
#include <string>

#include "bandprofile/bin_statistics.h"

namespace vof::bandprofile {

// The 13 lines with fopen and one fprintf per line, in place: a failed write
// can leave the file part written.
void write_statistics_plain(const std::string& path, std::span<const BinStatistics> statistics);

}  // namespace vof::bandprofile
