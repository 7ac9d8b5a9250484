/*
 * Holds the program's names, default input and help as compile-time constants; run gives
 * program_text to the standard options and passes program_name with each note. The help repeats
 * facts that the code settles elsewhere, such as the bin rule, the formulas and the exit status,
 * so a change to one of those needs the same change here.
 */
#pragma once

// The program's name, usage line and --help text.

#include <string_view>

#include "common/standard_options.h"

namespace vof::profile {

inline constexpr std::string_view program_name = "vof-profile";
inline constexpr std::string_view plain_program_name = "vof-profile-plain";
// Also written out as 'ensemble' in the help below, so the two change together.
inline constexpr const char* default_ensemble_path = "ensemble";

// The pieces join with nothing between them; the space that ends the first keeps [-o FILE] and
// [--format apart.
inline constexpr std::string_view usage_text =
    "vof-profile (--edges LO:HI:N | --edges-file FILE | --fixed HALF_WIDTH SCALE) [-o FILE] "
    "[--format tsv|csv] [FILE... | -]";

inline constexpr ProgramText program_text = {
    program_name, usage_text,
    "Reads ensembles in the layout of gapfinder.out's output (u v w weight\n"
    "distance, five numbers to a row), several files as one in the order given\n"
    "(as if joined with a line break between them; '-' is standard input; no\n"
    "FILE: 'ensemble' in the working directory), places every row in a bin by\n"
    "its signed distance, and writes one line per bin: its bounds and centre,\n"
    "the rows and their total weight, the weighted means of u, v and w, their\n"
    "weighted RMS deviations, the covariances u'v', u'w', v'w', the turbulent\n"
    "kinetic energy (half the sum of the three variances), the standard errors\n"
    "of the means (RMS deviation over the square root of n_eff = (sum of\n"
    "weights)^2 / sum of squared weights), and n_eff.\n"
    "\n"
    "  --edges LO:HI:N       N equal bins from LO to HI\n"
    "  --edges-file FILE     bin edges, strictly ascending, one per line\n"
    "  --fixed HALF_WIDTH SCALE\n"
    "                        bandprofile.out's 13 bins, placed by its rule\n"
    "  -o FILE               write the table to FILE (put in place only when\n"
    "                        the run succeeds) instead of standard output\n"
    "  --format tsv|csv      tab-separated (default) or comma-separated\n"
    "\n"
    "A bin takes lo <= d < hi (the last one also d = HI). Rows outside every\n"
    "bin, and rows in a bin with a NaN or infinite u, v, w or weight (whose\n"
    "bin's statistics are then NaN), are counted on standard error. Numbers are\n"
    "written in the shortest form that reads back to the same double. The\n"
    "bytes do not depend on VOF_THREADS (default: every core).\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (with a message on standard\n"
    "error), 2 on wrong arguments, edges or settings.\n"};

}  // namespace vof::profile
