#pragma once

// The order of the distance file without sorting what it never shows. The
// record quicksort's sub-ranges are sorted independently of each other, so a
// sub-range that holds no near row (max_distance >= |distance|) can be left
// as it is: no near row enters or leaves it, and the near rows of the other
// sub-ranges come out exactly where the full sort puts them. Far from the
// interface lie most rows of a field, and after a few partitions most
// sub-ranges hold none of the near ones.

#include <cstddef>
#include <memory>
#include <span>

#include "common/record_sort.h"
#include "common/records.h"
#include "gapfinder/sort_scratch.h"

namespace vof::gapfinder {

// The (distance, position) pairs of the near rows, in the order in which
// the record quicksort on column 9 leaves them.
class NearOrder {
 public:
  // The pairs of all rows are sorted in `scratch` when it is given (room for
  // the rows), else in memory of their own.
  NearOrder(std::span<const VectorRow> rows, double max_distance, int threads,
            SortScratch* scratch = nullptr);

  std::span<const KeyIndex> pairs() const { return {pairs_.get(), size_}; }

 private:
  // The pairs of the near rows among all[0, count), in order.
  void keep_near_pairs(const KeyIndex* all, std::size_t count, double max_distance, int threads);

  std::unique_ptr<KeyIndex[]> pairs_;
  std::size_t size_ = 0;
};

// Sorts pairs[0, n) with the record sort's steps, leaving every sub-range
// without a near key unsorted, on up to spare_threads more threads.
void sort_near_keys(KeyIndex* pairs, std::int64_t n, double max_distance, int spare_threads);

}  // namespace vof::gapfinder
