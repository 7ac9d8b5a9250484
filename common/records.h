#pragma once

#include <cstdint>

namespace vof {

// One row of the distance tool's table: the nine values of a row of `input`
// in file order, then the signed distance that the distance stage computes.
struct VectorRow {
  double x;
  double y;
  double z;
  double u;
  double v;
  double w;
  double weight;
  double phase;
  double area;
  double distance;
};

inline constexpr int vector_row_columns = 10;

// Reads column `column` (0..9) of a row, in the column order above.
inline double column_value(const VectorRow& row, int column) { return (&row.x)[column]; }

// One record of the keyed line sorter: the key, and where its line lies in
// the sorter's text buffer (lines are kept once, whole, in one buffer).
struct KeyedLine {
  double key;
  std::uint64_t line_offset;
  std::uint64_t line_length;
};

}  // namespace vof
