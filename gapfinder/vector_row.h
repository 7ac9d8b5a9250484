#pragma once

// One row of gapfinder's table: the nine values of a row of `input` in file
// order, then the signed distance that the distance stage computes.

#include <stdexcept>
#include <string>

namespace vof::gapfinder {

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

// Column `column` (0..9) of a row, in the order above; any other column is
// a caller's mistake, refused with std::out_of_range. A switch rather than
// an offset from the first member: a row is ten members, not an array. The
// sorts never call this per comparison; they pick a key reader once per
// column (see quick_sort.cpp).
template <class Row>  // VectorRow or const VectorRow
auto& column_of(Row& row, int column) {
  switch (column) {
    case 0:
      return row.x;
    case 1:
      return row.y;
    case 2:
      return row.z;
    case 3:
      return row.u;
    case 4:
      return row.v;
    case 5:
      return row.w;
    case 6:
      return row.weight;
    case 7:
      return row.phase;
    case 8:
      return row.area;
    case 9:
      return row.distance;
    default:
      throw std::out_of_range("no column " + std::to_string(column) +
                              " in a row of the table (columns 0 to 9)");
  }
}

inline double column_value(const VectorRow& row, int column) { return column_of(row, column); }

// The same column to write.
inline double& column_value(VectorRow& row, int column) { return column_of(row, column); }

}  // namespace vof::gapfinder
