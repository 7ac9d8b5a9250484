#pragma once

// The tests' conversions between the fast table's rows (the nine values) and
// the plain table's (the nine values and a distance), so that a fast stage
// and its plain twin are given the same values.

#include <span>
#include <vector>

#include "gapfinder/plain_row.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

inline PlainRow plain_row(const VectorRow& r, double distance = 0.0) {
  return PlainRow{r.x, r.y, r.z, r.u, r.v, r.w, r.weight, r.phase, r.area, distance};
}

inline VectorRow table_row(const PlainRow& r) {
  return VectorRow{r.x, r.y, r.z, r.u, r.v, r.w, r.weight, r.phase, r.area};
}

// Every distance 0, as the plain reader leaves them.
inline std::vector<PlainRow> plain_rows(std::span<const VectorRow> rows) {
  std::vector<PlainRow> plain;
  plain.reserve(rows.size());
  for (const VectorRow& r : rows) plain.push_back(plain_row(r));
  return plain;
}

inline std::vector<VectorRow> table_rows(std::span<const PlainRow> rows) {
  std::vector<VectorRow> table;
  table.reserve(rows.size());
  for (const PlainRow& r : rows) table.push_back(table_row(r));
  return table;
}

}  // namespace vof::gapfinder
