#pragma once

// Putting the records in ascending order of key, in place, with the
// comparisons and exchanges of the record quicksort, so that records with
// equal keys come out in the order it leaves them.

#include <cstdint>
#include <span>

#include "keyorder/keyed_line.h"
#include "keyorder/record_order_plain.h"

namespace vof::keyorder {

// Fast form: passes in blocks, large sub-ranges on threads of their own (up
// to `threads`), a range of equal keys put in place at once. A record is
// only 24 bytes, so moving records costs no more than moving (key, position)
// pairs, needs no second table, and leaves the writing a walk in order.
void sort_records(std::span<KeyedLine> records, int threads);

}  // namespace vof::keyorder
