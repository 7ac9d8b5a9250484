#pragma once

// Distances to the interface reconstructed from the volume fractions, finer
// than the cell-centre distances: each interface cell holds a plane cut of its
// own fraction (see surface_pieces.h), and every row gets the exact distance
// from its centre to the nearest of those pieces.

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace vof {

// One column of a table, read in place: `size` values `stride` bytes apart
// (a caller's array of rows, or values one after the other).
class SurfaceColumn {
 public:
  SurfaceColumn() = default;
  SurfaceColumn(std::span<const double> values)  // NOLINT: a span is a column
      : first_(reinterpret_cast<const char*>(values.data())),
        size_(values.size()),
        stride_(static_cast<std::ptrdiff_t>(sizeof(double))) {}
  SurfaceColumn(const std::vector<double>& values)  // NOLINT: so is a vector
      : SurfaceColumn(std::span<const double>(values)) {}
  SurfaceColumn(const double* first, std::size_t size, std::ptrdiff_t stride)
      : first_(reinterpret_cast<const char*>(first)), size_(size), stride_(stride) {}

  double operator[](std::size_t r) const {
    return *reinterpret_cast<const double*>(first_ + static_cast<std::ptrdiff_t>(r) * stride_);
  }
  std::size_t size() const { return size_; }
  // Where value r lies (for a prefetch).
  const void* address(std::size_t r) const {
    return first_ + static_cast<std::ptrdiff_t>(r) * stride_;
  }

 private:
  const char* first_ = nullptr;
  std::size_t size_ = 0;
  std::ptrdiff_t stride_ = 0;
};

struct SurfaceColumns {
  SurfaceColumn x, y, z, weight, phase;
};

// Each row's signed distance to the interface reconstructed from the volume fractions
// f = (phase + 1) / 2 (phase holds 2f - 1, in [-1, 1]): positive on the phase +1 side,
// negative on the -1 side; NaN for a row whose phase (or position) is NaN; +-infinity (by the
// row's side) when there is no interface cell. Same bits at every thread count.
// Throws ToolError (common/tool_error.h) when the table has interface rows but none carries a
// fraction (all interface rows have phase exactly 0).
//
// With a finite `max_distance`, only the rows within it of the surface get
// their distance (the same bits); every other row gets +-infinity by its
// side (NaN stays NaN), proven far by a search that stops short of it.
std::vector<double> surface_signed_distances(
    const SurfaceColumns& rows, unsigned threads,
    double max_distance = std::numeric_limits<double>::infinity());

// The same into `distances` (one per row; throws std::invalid_argument when
// it has another size), written by the threads that compute them.
void surface_signed_distances_into(const SurfaceColumns& rows, unsigned threads,
                                   double max_distance, std::span<double> distances);

}  // namespace vof
