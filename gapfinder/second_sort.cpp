#include "gapfinder/second_sort.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/parallel_record_sort.h"
#include "common/threads.h"
#include "gapfinder/quick_sort.h"

namespace vof::gapfinder {

namespace {

constexpr std::size_t pairs_per_chunk = 1 << 16;

bool holds_near_key(const KeyIndex* pairs, std::int64_t n, double max_distance) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (is_near_distance(pairs[i].key, max_distance)) return true;
  }
  return false;
}

// The sort leaves a range that holds no near key. A side of a pass whose
// pivot lies beyond max_distance holds only keys beyond it (or NaN, never
// near) and is left without a look: otherwise deciding so scans it all, and
// the far sides of the first passes hold most of the table.
struct FarOnly {
  double max_distance;

  bool operator()(const KeyIndex* pairs, std::int64_t count) const {
    return !holds_near_key(pairs, count, max_distance);
  }
  // Keys at or above a pivot above max_distance, or at or below one below
  // -max_distance, are all far.
  bool leaves_keys_from(double pivot) const { return pivot > max_distance; }
  bool leaves_keys_to(double pivot) const { return pivot < -max_distance; }
};

// Sorts pairs[0, n) with the record sort's steps, leaving every sub-range
// without a near key unsorted, on up to spare_threads more threads.
void sort_near_keys(KeyIndex* first, std::int64_t n, double max_distance, int spare_threads) {
  sort_records_parallel(first, n, key_of_key_index, spare_threads, FarOnly{max_distance});
}

}  // namespace

NearOrder::NearOrder(std::span<KeyIndex> all, double max_distance, int threads) {
  sort_near_keys(all.data(), static_cast<std::int64_t>(all.size()), max_distance, threads - 1);
  keep_near_pairs(all.data(), all.size(), max_distance, threads);
}

void NearOrder::keep_near_pairs(KeyIndex* pairs, std::size_t n, double max_distance, int threads) {
  // Each chunk's near pairs moved to the front of the chunk in one pass,
  // then those fronts copied in order into an array of their own, so that
  // the caller can give back the full array, mostly far rows, before the
  // writing needs its buffers.
  const std::size_t chunks = (n + pairs_per_chunk - 1) / pairs_per_chunk;
  std::vector<std::size_t> chunk_begin(chunks), near_before(chunks + 1, 0);
  parallel_chunks(n, chunks, threads, [&](std::size_t begin, std::size_t end, std::size_t c) {
    std::size_t to = begin;
    for (std::size_t i = begin; i < end; ++i) {
      if (is_near_distance(pairs[i].key, max_distance)) pairs[to++] = pairs[i];
    }
    chunk_begin[c] = begin;
    near_before[c + 1] = to - begin;
  });
  for (std::size_t c = 0; c < chunks; ++c) near_before[c + 1] += near_before[c];
  const std::size_t near_count = near_before[chunks];
  auto near = std::make_unique_for_overwrite<KeyIndex[]>(near_count);
  KeyIndex* out = near.get();
  parallel_chunks(chunks, chunks, threads, [&](std::size_t c, std::size_t, std::size_t) {
    std::copy_n(pairs + chunk_begin[c], near_before[c + 1] - near_before[c], out + near_before[c]);
  });
  pairs_ = std::move(near);
  size_ = near_count;
}

}  // namespace vof::gapfinder
