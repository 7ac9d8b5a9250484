#pragma once

// The tests' conversions between the fast table's rows (the nine values, or
// the 40-byte rows they pack into) and the plain table's (the nine values
// and a distance), so that a fast stage and its plain twin are given the
// same values.

#include <cstring>
#include <span>
#include <vector>

#include "gapfinder/plain_row.h"
#include "gapfinder/side_rows.h"
#include "gapfinder/table_row.h"
#include "gapfinder/vector_row.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {

inline PlainRow plain_row(const VectorRow& r, double distance = 0.0) {
  return PlainRow{r.x, r.y, r.z, r.u, r.v, r.w, r.weight, r.phase, r.area, distance};
}

inline VectorRow table_row(const PlainRow& r) {
  return VectorRow{r.x, r.y, r.z, r.u, r.v, r.w, r.weight, r.phase, r.area};
}

// Each row of `rows` through `convert`, in order.
template <class From, class Convert>
auto converted_rows(std::span<const From> rows, const Convert& convert) {
  std::vector<decltype(convert(rows.front()))> out;
  out.reserve(rows.size());
  for (const From& r : rows) out.push_back(convert(r));
  return out;
}

// Every distance 0, as the plain reader leaves them.
inline std::vector<PlainRow> plain_rows(std::span<const VectorRow> rows) {
  return converted_rows(rows, [](const VectorRow& r) { return plain_row(r); });
}

inline std::vector<VectorRow> table_rows(std::span<const PlainRow> rows) {
  return converted_rows(rows, [](const PlainRow& r) { return table_row(r); });
}

// The fast table of the plain rows' nine values.
inline VectorTable fast_table(std::span<const PlainRow> rows) { return table_of(table_rows(rows)); }

// The nine values as the fast table keeps them: a row of phase -1 or 1
// does not keep its area, which comes back as 0.
inline VectorRow kept_values(VectorRow r) {
  if (r.phase == -1.0 || r.phase == 1.0) r.area = 0.0;
  return r;
}

inline std::vector<VectorRow> kept_values(std::span<const VectorRow> rows) {
  return converted_rows(rows, [](const VectorRow& r) { return kept_values(r); });
}

inline std::vector<VectorRow> kept_values(std::span<const PlainRow> rows) {
  return converted_rows(rows, [](const PlainRow& r) { return kept_values(table_row(r)); });
}

// The nine values of each of the fast table's rows, in table order.
inline std::vector<VectorRow> values_of(std::span<const TableRow> rows, const SideRows& side) {
  return converted_rows(rows, [&side](const TableRow& r) { return values_of(r, side); });
}

inline std::vector<VectorRow> values_of(const VectorTable& table) {
  return values_of(table.rows, table.side);
}

// The same bits in all nine values (NaN payloads and the sign of zero too).
inline bool same_values(const VectorRow& a, const VectorRow& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_values(std::span<const VectorRow> a, std::span<const VectorRow> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

}  // namespace vof::gapfinder
