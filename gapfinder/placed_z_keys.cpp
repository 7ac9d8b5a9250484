#include "gapfinder/placed_z_keys.h"

#include <algorithm>

namespace vof::gapfinder {

void PlacedZKeys::place(std::span<const TableRow> rows, std::size_t first_row,
                        std::size_t end_row) {
  if (!wanted() || first_row >= end_row) return;
  if (end_row > keys_.size()) {
    // A table that outgrows the buffer its first block foretold (or has
    // none): the keys count as not written, and the sort copies them.
    const std::lock_guard lock(mutex_);
    parts_.push_back({first_row, first_row, false, 0.0, 0.0});
    return;
  }
  double* keys = keys_.data();
  bool ascending = true;
  keys[first_row] = rows[first_row].z;
  for (std::size_t i = first_row + 1; i < end_row; ++i) {
    keys[i] = rows[i].z;
    ascending &= rows[i - 1].z <= rows[i].z;  // false for a NaN
  }
  const Part part{first_row, end_row, ascending, rows[first_row].z, rows[end_row - 1].z};
  const std::lock_guard lock(mutex_);
  parts_.push_back(part);
}

std::optional<bool> PlacedZKeys::ascend(std::size_t rows) {
  if (!wanted()) return std::nullopt;
  std::sort(parts_.begin(), parts_.end(),
            [](const Part& a, const Part& b) { return a.first_row < b.first_row; });
  bool ascending = true;
  std::size_t next = 0;
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    const Part& part = parts_[k];
    if (part.first_row != next || part.end_row <= part.first_row) return std::nullopt;
    next = part.end_row;
    ascending &= part.ascending;
    if (k > 0) ascending &= parts_[k - 1].last_z <= part.first_z;
  }
  if (next != rows) return std::nullopt;
  return ascending;
}

}  // namespace vof::gapfinder
