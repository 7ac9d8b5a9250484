#pragma once

// One row of the plain program's table: the nine values of a row of
// `input`, then the signed distance that its distance stage writes there
// and its second sort orders the rows by (column 9), as the straightforward
// algorithm keeps them.

#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

struct PlainRow {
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

inline constexpr int plain_row_columns = 10;

inline double column_value(const PlainRow& row, int column) { return column_of(row, column); }

// The same column to write.
inline double& column_value(PlainRow& row, int column) { return column_of(row, column); }

}  // namespace vof::gapfinder
