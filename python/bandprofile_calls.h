#pragma once

// voftools.bandprofile's core: bandprofile.out's pipeline on the caller's
// array, plain C++ over a strided view, no Python types.

#include <cstddef>
#include <cstdint>

#include "python/stage_calls.h"

namespace vof::python_module {

inline constexpr std::size_t statistics_rows = 13;  // one per distance bin
inline constexpr std::size_t statistics_columns = 8;

struct BandprofileResult {
  double stats[statistics_rows][statistics_columns] = {};  // centre, count, mean u v w, rms u v w
  std::int64_t binned_total = 0;
};

// The stages of bandprofile.out between its reading and its writing, on
// `ensemble` (5 columns), read in place when it is contiguous.
BandprofileResult run_bandprofile(const TableView& ensemble, double half_width,
                                  double distance_scale, int threads);

}  // namespace vof::python_module
