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

#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

// Where the z values go: room for `capacity` of them, and what to do once
// the reading's first block foretells how many rows the table holds (take
// the pages that many keys and the sort's other uses of that room need).
struct ZKeyRoom {
  double* keys = nullptr;
  std::size_t capacity = 0;
  std::function<void(std::size_t expected_rows)> expect = {};
};

class PlacedZKeys {
 public:
  explicit PlacedZKeys(ZKeyRoom room) : room_(std::move(room)) {}

  bool wanted() const { return room_.keys != nullptr; }

  void expect(std::size_t rows) const {
    if (room_.expect) room_.expect(rows);
  }

  // Writes the z of rows [first_row, end_row) of `rows`, just placed, and
  // notes whether they ascend. Called on several threads at once, for
  // ranges that never overlap.
  void place(std::span<const VectorRow> rows, std::size_t first_row, std::size_t end_row);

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

  ZKeyRoom room_;
  std::mutex mutex_;
  std::vector<Part> parts_;
};

}  // namespace vof::gapfinder
