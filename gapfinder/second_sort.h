#pragma once

// The second sort: the table in ascending order of distance, as the record
// quicksort on the plain table's column 9 leaves it, for the distance file,
// which shows only the near rows.
//
// The fast form finds that order without sorting what the file never shows. The
// record quicksort's sub-ranges are sorted independently of each other, so a
// sub-range that holds no near row (max_distance >= |distance|) can be left
// as it is: no near row enters or leaves it, and the near rows of the other
// sub-ranges come out exactly where the full sort puts them. Far from the
// interface lie most rows of a field, and after a few partitions most
// sub-ranges hold none of the near ones.

#include <cmath>
#include <cstddef>
#include <memory>
#include <span>

#include "common/record_sort.h"
#include "gapfinder/plain_row.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

// Whether a row goes to the distance file: max_distance >= |distance|, so a
// row at exactly max_distance does and a NaN distance never does.
inline bool is_near_distance(double distance, double max_distance) {
  return max_distance >= std::abs(distance);
}

// The plain twin: the record quicksort on the rows themselves.
void sort_by_distance_plain(std::span<PlainRow> rows);

// The stage's entry point (its constructor): the (distance, position)
// pairs of the near rows, in the order in which the record quicksort on
// column 9 leaves them.
class NearOrder {
 public:
  // From the pairs of all rows, all[j] = (distance of row j, j), sorted
  // where they lie; `all` is left in no useful order.
  NearOrder(std::span<KeyIndex> all, double max_distance, int threads);

  std::span<const KeyIndex> pairs() const { return {pairs_.get(), size_}; }

 private:
  // The pairs of the near rows among all[0, count), in order; `all` is
  // left in no useful order.
  void keep_near_pairs(KeyIndex* all, std::size_t count, double max_distance, int threads);

  std::unique_ptr<KeyIndex[]> pairs_;
  std::size_t size_ = 0;
};

}  // namespace vof::gapfinder
