#pragma once

// gapfinder-plain: the literal single-threaded algorithm, through the C
// library's streams (fscanf reads, printf and fprintf output, the record
// quicksort on the rows, the linear start-band scan and every member of the
// window measured). It is the reference for the bytes of gapfinder.out and
// the baseline of the benchmark; messages and exit statuses are the same.

namespace vof::gapfinder {

inline constexpr const char* plain_program_name = "gapfinder-plain";

int run_plain(int argc, const char* const* argv);

}  // namespace vof::gapfinder
