#include "vof_distance/near_order.h"

#include <algorithm>

#include "common/threads.h"

namespace vof::distance {

namespace {

constexpr std::size_t rows_per_chunk = 1 << 16;

// Ascending distance, then ascending row: on distinct rows, the order a
// stable sort by distance gives.
bool before(const KeyIndex& a, const KeyIndex& b) {
  const double ka = a.key;
  const double kb = b.key;
  if (ka < kb) return true;
  if (kb < ka) return false;
  return a.index < b.index;
}

}  // namespace

std::vector<KeyIndex> near_order_plain(std::span<const double> distance, double max_distance) {
  std::vector<KeyIndex> near;
  for (std::size_t r = 0; r < distance.size(); ++r) {
    if (is_near(distance[r], max_distance)) {
      near.push_back({distance[r], static_cast<std::uint32_t>(r)});
    }
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const KeyIndex& a, const KeyIndex& b) { return a.key < b.key; });
  return near;
}

std::vector<KeyIndex> near_order(std::span<const double> distance, double max_distance,
                                 int threads) {
  // The near pairs of each chunk, sorted where the chunk finds them.
  const std::size_t chunks = (distance.size() + rows_per_chunk - 1) / rows_per_chunk;
  std::vector<std::vector<KeyIndex>> parts(chunks);
  parallel_chunks(distance.size(), chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t c) {
                    std::vector<KeyIndex>& part = parts[c];
                    for (std::size_t r = begin; r < end; ++r) {
                      if (is_near(distance[r], max_distance)) {
                        part.push_back({distance[r], static_cast<std::uint32_t>(r)});
                      }
                    }
                    std::sort(part.begin(), part.end(), before);
                  });
  // Merged two by two until one is left.
  while (parts.size() > 1) {
    std::vector<std::vector<KeyIndex>> merged((parts.size() + 1) / 2);
    parallel_chunks(merged.size(), merged.size(), threads,
                    [&](std::size_t m, std::size_t, std::size_t) {
                      if (2 * m + 1 == parts.size()) {
                        merged[m] = std::move(parts[2 * m]);
                        return;
                      }
                      const std::vector<KeyIndex>& a = parts[2 * m];
                      const std::vector<KeyIndex>& b = parts[2 * m + 1];
                      merged[m].resize(a.size() + b.size());
                      std::merge(a.begin(), a.end(), b.begin(), b.end(), merged[m].begin(),
                                 before);
                      parts[2 * m] = {};
                      parts[2 * m + 1] = {};
                    });
    parts = std::move(merged);
  }
  return parts.empty() ? std::vector<KeyIndex>{} : std::move(parts[0]);
}

}  // namespace vof::distance
