#pragma once

// The table vof-distance works on: the nine columns of `input` (x y z u v w
// weight phase area), held by the caller and looked at through strides, so
// that the program's table and a caller's array in memory are read in place
// alike.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace vof::distance {

inline constexpr int input_columns = 9;
enum Column : int { x = 0, y, z, u, v, w, weight, phase, area };

// Rows are named by 32-bit positions in the sort pairs, as in gapfinder.
inline constexpr std::size_t max_rows = std::numeric_limits<std::uint32_t>::max() - 1;

struct DistanceTable {
  const char* data = nullptr;
  std::size_t rows = 0;
  std::ptrdiff_t row_stride = 0;  // bytes
  std::ptrdiff_t column_stride = static_cast<std::ptrdiff_t>(sizeof(double));

  const double* place(std::size_t r, int c) const {
    return reinterpret_cast<const double*>(data + static_cast<std::ptrdiff_t>(r) * row_stride +
                                           c * column_stride);
  }
  double at(std::size_t r, int c) const { return *place(r, c); }

  // Rows of nine doubles one after the other.
  static DistanceTable packed(const double* values, std::size_t rows, std::size_t stride = 9) {
    return {reinterpret_cast<const char*>(values), rows,
            static_cast<std::ptrdiff_t>(stride * sizeof(double)),
            static_cast<std::ptrdiff_t>(sizeof(double))};
  }
};

}  // namespace vof::distance
