#include "gapfinder/sort_scratch.h"

#include <algorithm>

#include "common/huge_pages.h"

namespace vof::gapfinder {

SortScratch::SortScratch(std::size_t rows, int threads)
    : rows_(rows),
      bytes_(std::make_unique_for_overwrite<std::byte[]>(
          std::max(rows * sizeof(KeyIndex), rows * sizeof(double)))) {
  static_assert(sizeof(KeyIndex) >= sizeof(double));
  advise_huge_pages(bytes_.get(), rows * sizeof(KeyIndex));
  if (threads > 1) fault_in_huge_pages(bytes_.get(), rows * sizeof(KeyIndex), threads);
}

}  // namespace vof::gapfinder
