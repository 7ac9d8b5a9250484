#pragma once

// The stages of one bandprofile run: check and convert the two arguments,
// read the ensemble and compute the per-bin statistics (from the rows
// placed in memory, or from two readings of a large file), write them, and
// print the summary. run() uses the fixed names in the working directory;
// the stages take an open file or a path, so tests can point them elsewhere.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bandprofile/ensemble_bins.h"
#include "bandprofile/statistics.h"
#include "common/input_file.h"
#include "common/standard_options.h"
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

inline constexpr ProgramText program_text = {
    program_name, usage_text,
    "Reads the five-column ensemble 'ensemble' (u v w weight distance) in the\n"
    "working directory, places every row by its signed distance into one of 13\n"
    "bins, and writes per bin its centre, the number of rows, and the weighted\n"
    "mean and root-mean-square deviation of u, v and w to 'stats-output'.\n"
    "\n"
    "  HALF_WIDTH      a bin reaches 1.1 times this on each side of its centre\n"
    "  DISTANCE_SCALE  the bin centres are fixed fractions of this length\n"
    "\n"
    "The output is replaced only when the run succeeds. VOF_THREADS sets the\n"
    "number of threads (default: every core).\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (with a message on standard\n"
    "error), 2 on wrong arguments or settings.\n"};

struct Arguments {
  double half_width = 0.0;
  double distance_scale = 0.0;
};

// Exactly two arguments after the program name, converted as atof converts
// them; nothing for any other count. Throws UsageError when an argument is
// not a number that the conversion reads whole.
std::optional<Arguments> parse_arguments(int argc, const char* const* argv);

struct PlacedEnsemble {
  EnsembleBins bins;
  TableEnd end;
};

// Reads the ensemble from the start of `file` and places every complete row
// in memory. Throws ToolError when the file cannot be read.
PlacedEnsemble read_ensemble(InputFile& file, const Arguments& arguments, int threads);

// An ensemble that is a regular file of at least this size is read twice
// (two_readings.h) instead of being held in memory; pipes and smaller
// files are held. The second reading parses again the pieces of text that
// hold rows placed in a bin, which costs more than holding the members (the
// more for a shuffled ensemble; docs/performance.md has the figures), so
// only files whose members would take hundreds of megabytes are read twice:
// below this size they take at most about 700 MB.
inline constexpr std::int64_t two_readings_from_bytes = std::int64_t{1} << 30;

// Whether a file of `regular_size` (InputFile::regular_size: -1 for a pipe)
// is read twice.
bool read_twice(std::int64_t regular_size);

// Writes the 13 lines beside the file and renames them over it; throws ToolError on
// any failure, the final flush and close included.
void write_statistics(const std::string& path, std::span<const BinStatistics> statistics);

// "\nStatistics from %d vectors computed\n\n".
std::string summary_line(std::int64_t binned_total);

// What the reading and the statistics give the rest of the run.
struct EnsembleStatistics {
  std::vector<BinStatistics> bins;
  std::int64_t binned_total = 0;
};

// Which way the ensemble is read: as read_twice decides for the file, or
// always held in memory, or always read twice (the benchmark compares the
// two ways on one file with bandprofile-paths).
enum class ReadingWay { by_size, held, twice };

// The whole run in the working directory; returns the exit status.
int run(int argc, const char* const* argv, ReadingWay way = ReadingWay::by_size);

}  // namespace vof::bandprofile
