#pragma once

// The interface vectors of vof-distance: every row whose phase is neither
// -1 nor 1 nor NaN, wherever it lies. A row of NaN phase is no interface
// vector and gets no distance (NaN); the run counts them.

#include <cmath>
#include <cstdint>
#include <vector>

#include "vof_distance/distance_table.h"

namespace vof::distance {

inline bool is_interface_phase(double phase) {
  return phase != -1.0 && phase != 1.0 && !std::isnan(phase);
}

struct InterfaceSelection {
  std::vector<std::uint32_t> rows;  // the interface vectors' rows, ascending
  std::int64_t nan_phase_count = 0;
  double area_total = 0.0;  // their area, summed in table order
};

// One pass over the table in order.
InterfaceSelection select_interface_plain(const DistanceTable& table, int threads);
// The same, the rows looked at on `threads` threads (the area still summed in order).
InterfaceSelection select_interface(const DistanceTable& table, int threads);

}  // namespace vof::distance
