#pragma once

// Memory that the two sorts of a run take in turn: the first sort's copy of
// the z values, then the second sort's (distance, position) pairs. Memory
// that a process has not touched before costs it more than the copy that
// fills it (the system clears every page it hands out, and on a virtual
// machine it may have to fetch the page from the host first): 120 MB of
// fresh pairs took longer than sorting them. Sharing one block lets the
// pairs reuse the pages that the z values touched.

#include <cstddef>
#include <memory>

#include "common/record_sort.h"

namespace vof::gapfinder {

class SortScratch {
 public:
  // Room for `rows` pairs, and so for `rows` z values.
  explicit SortScratch(std::size_t rows);

  std::size_t rows() const { return rows_; }
  // Uninitialised; what one use leaves there means nothing to the next.
  double* keys() { return reinterpret_cast<double*>(bytes_.get()); }
  KeyIndex* pairs() { return reinterpret_cast<KeyIndex*>(bytes_.get()); }

 private:
  std::size_t rows_;
  std::unique_ptr<std::byte[]> bytes_;
};

}  // namespace vof::gapfinder
