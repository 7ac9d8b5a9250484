/*
 * Manages one raw block that holds either KeyIndex pairs or bare double keys. It comes from new
 * or, for large capacities, from reserve_pages, and its deleter carries what is needed to give it
 * back. A reserved room is sized before the row count is known, and fit_to later sets the real
 * count within it.
 */
#include "gapfinder/sort_scratch.h"

#include <algorithm>
#include <stdexcept>

#include "common/huge_pages.h"
#include "common/uninitialised_memory.h"

namespace vof::gapfinder {

namespace {

std::size_t bytes_for(std::size_t rows) {
  static_assert(sizeof(KeyIndex) >= sizeof(double));
  return std::max(rows * sizeof(KeyIndex), rows * sizeof(double));
}

}  // namespace

void SortScratch::Free::operator()(std::byte* bytes) const {
  // A nonzero size marks a block from reserve_pages, which is released by its length; zero marks
  // one from new[].
  if (reserved_bytes > 0) {
    release_pages(bytes, reserved_bytes);
  } else {
    delete[] bytes;
  }
}

SortScratch::SortScratch(std::size_t capacity, std::unique_ptr<std::byte[], Free> bytes)
    : rows_(capacity), capacity_(capacity), bytes_(std::move(bytes)) {
  advise_huge_pages(bytes_.get(), capacity * sizeof(KeyIndex));
}

SortScratch::SortScratch(std::size_t rows, int threads)
    : SortScratch(rows,
                  std::unique_ptr<std::byte[], Free>(new std::byte[bytes_for(rows)], Free{})) {
  if (threads > 1) fault_in_huge_pages(bytes_.get(), rows * sizeof(KeyIndex), threads);
}

SortScratch SortScratch::reserved(std::size_t capacity) {
  const std::size_t bytes = bytes_for(capacity);
  if (bytes < reserved_block_bytes) return SortScratch(capacity, 1);
  auto* block = static_cast<std::byte*>(reserve_pages(bytes));
  return SortScratch(capacity, std::unique_ptr<std::byte[], Free>(block, Free{bytes}));
}

void SortScratch::fault_in_keys(std::size_t rows, int threads) {
  if (threads > 1) {
    // The count may be a forecast, so the capacity caps it and the range stays inside the block.
    fault_in_huge_pages(bytes_.get(), std::min(rows, capacity_) * sizeof(double), threads);
  }
}

void SortScratch::fit_to(std::size_t rows) {
  if (rows > capacity_) throw std::invalid_argument("sort scratch: more rows than its room");
  rows_ = rows;
}

}  // namespace vof::gapfinder
