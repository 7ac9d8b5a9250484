#pragma once

// The first sort's copy of the z values, written by the reading as it
// places the rows, while they are still in the placing thread's cache: the
// sort then needs no pass of its own over the whole table (every row's z
// lies on a cache line of its own) to copy them and to find whether they
// ascend.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "gapfinder/table_row.h"

namespace vof::gapfinder {

// Where the z values go, asked for once, when the reading's first block
// foretells how many rows the table holds: reserve(expected_rows,
// most_rows) gives a buffer for up to `most_rows` z values (none: an empty
// span) and takes the pages that `expected_rows` keys and the sort's other
// uses of that buffer need. Asked for then rather than before the reading,
// the buffer can be sized for the rows the text holds, not for the most it
// could hold.
struct ZKeyBuffer {
  std::function<std::span<double>(std::size_t expected_rows, std::size_t most_rows)> reserve = {};
};

class PlacedZKeys {
 public:
  explicit PlacedZKeys(ZKeyBuffer buffer) : buffer_(std::move(buffer)) {}

  bool wanted() const { return static_cast<bool>(buffer_.reserve); }

  // Reserves the buffer (ZKeyBuffer); before any call of place.
  void expect(std::size_t rows, std::size_t most_rows) {
    if (buffer_.reserve) keys_ = buffer_.reserve(rows, most_rows);
  }

  // Writes the z of rows [first_row, end_row) of `rows`, just placed, and
  // notes whether they ascend. Called on several threads at once, for
  // ranges that never overlap.
  void place(std::span<const TableRow> rows, std::size_t first_row, std::size_t end_row);

  // Once the reading is over: whether the keys of the rows [0, rows) are
  // all written and ascend (rows[i - 1].z <= rows[i].z for every i, so no
  // NaN among them), or nothing when they are not all written.
  std::optional<bool> ascend(std::size_t rows);

 private:
  struct Part {
    std::size_t first_row;
    std::size_t end_row;
    bool ascending;  // within the part
    double first_z;
    double last_z;
  };

  ZKeyBuffer buffer_;
  std::span<double> keys_;
  std::mutex mutex_;
  std::vector<Part> parts_;
};

}  // namespace vof::gapfinder
