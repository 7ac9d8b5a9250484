#pragma once

// Where the record quicksort puts the records of a table whose keys are
// already in order (non-decreasing, no NaN), as a grid written level by
// level is by z. On such a range a pass needs no scan: the left scan stops
// at the first key not below the pivot and the right scan at the last key
// not above it, the two ends of the pivot's run of equal keys, and every
// key between stops both scans again, so the pass reverses that run and
// leaves the cursors ceil(length / 2) records inside it from each end. The
// keys themselves do not change (only equal ones trade places), so both
// sub-ranges are in order again, and a range with no two equal keys is left
// as it stands. So the whole sort is found from binary searches and the
// runs of equal keys alone, as a list of positions, and each record that
// moves then moves once.

#include <cstdint>
#include <span>

namespace vof::gapfinder {

// positions[i]: the position before the sort of the record that the record
// quicksort leaves at i, for keys in order: keys[i - 1] <= keys[i] for
// every i (so no NaN among two or more). Fewer than 2^32 - 1 keys. The
// passes below the first few work on disjoint ranges and are made on
// `threads` threads; the result is the same on any number.
void sorted_keys_order(std::span<const double> keys, std::span<std::uint32_t> positions,
                       int threads = 1);

}  // namespace vof::gapfinder
