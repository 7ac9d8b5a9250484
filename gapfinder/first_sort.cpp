#include "gapfinder/first_sort.h"

#include <algorithm>
#include <memory>

#include "common/parallel_record_sort.h"
#include "common/threads.h"
#include "gapfinder/key_first_sort.h"
#include "gapfinder/quick_sort.h"

namespace vof::gapfinder {

namespace {

// A function object rather than a function, so the sort's scans inline it.
struct ZOf {
  double operator()(const VectorRow& row) const { return row.z; }
};
constexpr ZOf z_of{};

// A table counts as nearly sorted when fewer than one row in this many
// stands below the row before it, judged on pairs of neighbours spread
// evenly over the table.
constexpr std::size_t nearly_sorted_ratio = 16;
constexpr std::size_t sampled_pairs = 1 << 16;

// Keys copied per work item.
constexpr std::size_t keys_per_chunk = std::size_t{1} << 18;

bool nearly_sorted_by_z(std::span<const VectorRow> rows) {
  const std::size_t n = rows.size();
  if (n < 2) return true;
  const std::size_t pairs = std::min(sampled_pairs, n - 1);
  std::size_t descents = 0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::size_t i = k * (n - 1) / pairs;
    descents += rows[i + 1].z < rows[i].z;
  }
  return descents * nearly_sorted_ratio < pairs;
}

}  // namespace

void sort_by_z_plain(std::span<VectorRow> rows, int /*threads*/, SortScratch* /*scratch*/) {
  quick_sort(2, rows.data(), static_cast<std::int64_t>(rows.size()));
}

bool sort_by_z_on_keys(std::span<VectorRow> rows, int threads, SortScratch* scratch) {
  if (!nearly_sorted_by_z(rows)) return false;
  const std::size_t n = rows.size();
  std::unique_ptr<double[]> own_keys;
  double* keys = SortScratch::room_for(scratch, n, own_keys);
  parallel_chunks(n, (n + keys_per_chunk - 1) / keys_per_chunk, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t i = begin; i < end; ++i) keys[i] = rows[i].z;
                  });
  key_first_quick_sort_parallel(keys, rows.data(), static_cast<std::int64_t>(n), z_of, threads - 1);
  return true;
}

void sort_by_z(std::span<VectorRow> rows, int threads, SortScratch* scratch) {
  // A table close to z order (as a simulation writes its grid) partitions
  // fastest through a copy of its z values: the scans read eight keys per
  // cache line and few rows move. Otherwise partitioning the rows themselves
  // streams through the table, level after level, on more threads at each
  // level. Sorting (z, position) pairs and then moving each row once is no
  // faster on a table in grid order and several times slower on a shuffled
  // one, where following the permutation is one cache miss after another.
  if (sort_by_z_on_keys(rows, threads, scratch)) return;
  record_quick_sort_parallel(rows.data(), static_cast<std::int64_t>(rows.size()), z_of,
                             threads - 1);
}

}  // namespace vof::gapfinder
