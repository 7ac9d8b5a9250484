#pragma once

// Stage 5, stats-output: the 13 lines formatted as "%0.3f %d %g %g %g %g %g
// %g" would print them, written beside the file and renamed over it.

#include <span>
#include <string>

#include "bandprofile/bin_statistics.h"

namespace vof::bandprofile {

// "%0.3f %d %g %g %g %g %g %g\n" of the centre, the count, the three means
// and the three RMS deviations.
std::string format_statistics_line(const BinStatistics& s);

// The 13 lines in bin order.
std::string format_statistics(std::span<const BinStatistics> bins);

// Writes the 13 lines beside the file and renames them over it; throws
// ToolError on any failure, the final flush and close included.
void write_statistics(const std::string& path, std::span<const BinStatistics> statistics);

}  // namespace vof::bandprofile
