#pragma once

// The stages of one bandprofile run: check and convert the two arguments,
// read and place the ensemble, compute the per-bin statistics, write them,
// and print the summary. The files have fixed names in the working
// directory; the stages take their paths so tests can point them elsewhere.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bandprofile/ensemble_bins.h"
#include "bandprofile/statistics.h"
#include "common/table_reader.h"

namespace vof::bandprofile {

inline constexpr std::string_view program_name = "bandprofile.out";
inline constexpr const char* ensemble_path = "ensemble";
inline constexpr const char* statistics_path = "stats-output";

// Printed with puts (which adds the last line break) for a wrong argument
// count; the run then ends with status 2 before any file is touched.
inline constexpr const char* argument_count_message =
    "\nSome of the arguments to `bandprofile.out' missing\n!!!Terminating!!!";
inline constexpr const char* usage_text = "bandprofile.out HALF_WIDTH DISTANCE_SCALE";

struct Arguments {
  double half_width = 0.0;
  double distance_scale = 0.0;
};

// Exactly two arguments after the program name, converted with atof (text
// that is not a number gives 0); nothing for any other count.
std::optional<Arguments> parse_arguments(int argc, const char* const* argv);

struct PlacedEnsemble {
  EnsembleBins bins;
  TableEnd end;
};

// Reads the ensemble file and places every complete row. Throws ToolError
// when the file cannot be opened or read.
PlacedEnsemble read_ensemble(const std::string& path, const Arguments& arguments, int threads);

// The stderr note for a reading that ended on text, or nothing.
std::optional<std::string> reading_note(const std::string& path, const TableEnd& end);

// Writes the 13 lines beside the file and renames them over it; throws ToolError on
// any failure, the final flush and close included.
void write_statistics(const std::string& path, std::span<const BinStatistics> statistics);

// "\nStatistics from %d vectors computed\n\n".
std::string summary_line(std::int64_t binned_total);

// The whole run in the working directory; returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace vof::bandprofile
