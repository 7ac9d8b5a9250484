#pragma once

// keyorder's entry point of the record sort.

#include <cstdint>

#include "common/records.h"

namespace vof {

// Sorts records[0, count) by key in place.
void quick_sort_struct(KeyedLine* records, std::int64_t count);

}  // namespace vof
