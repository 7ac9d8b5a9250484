#pragma once

// gapfinder-plain: its arguments, files and messages around the plain
// pipeline (plain_pipeline.h), the plain form of every stage, on one
// thread, through the C library's streams (nine fscanf reads per row, the plain record
// quicksort on the rows themselves, the linear start-band scan with every
// member of the window measured, printf and fprintf output). It is the
// reference for the bytes of gapfinder.out and the baseline of the
// benchmark. Its messages start with its own name and otherwise read as
// gapfinder.out's, with the same exit statuses; unlike gapfinder.out it
// writes its outputs in place, so a failed run can leave them part written.

#include <string_view>

namespace vof::gapfinder {

inline constexpr std::string_view plain_program_name = "gapfinder-plain";

int run_plain(int argc, const char* const* argv);

}  // namespace vof::gapfinder
