#pragma once

// One row of gapfinder's table: the nine values of a row of `input` in file
// order. The signed distances never join the table: the distance stage
// writes them beside each row's position, where the second sort takes them,
// so a row moved by the first sort is no wider than the text gives.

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
};

inline constexpr int vector_row_columns = 9;

// Column `column` of a row: 0..8 in the order above, and 9 for the distance
// of a row type that carries one (the plain table's, plain_row.h); any other
// column is a caller's mistake, refused with std::out_of_range. A switch
// rather than an offset from the first member: a row is its members, not an
// array. The sorts never call this per comparison; they pick a key reader
// once per column (see quick_sort.cpp).
template <class Row>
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
    default:
      break;
  }
  constexpr bool has_distance = requires { row.distance; };
  if constexpr (has_distance) {
    if (column == 9) return row.distance;
  }
  throw std::out_of_range("no column " + std::to_string(column) +
                          " in a row of the table (columns 0 to " +
                          std::to_string(has_distance ? 9 : 8) + ")");
}

inline double column_value(const VectorRow& row, int column) { return column_of(row, column); }

// The same column to write.
inline double& column_value(VectorRow& row, int column) { return column_of(row, column); }

}  // namespace vof::gapfinder
