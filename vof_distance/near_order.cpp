#include "vof_distance/near_order.h"

#include <algorithm>

#include "common/threads.h"

namespace vof::distance {

namespace {

constexpr std::size_t rows_per_chunk = 1 << 16;

// Ascending distance, then ascending row: on distinct rows, the order a
// stable sort by distance gives. An object, so that the sort inlines it.
struct Before {
  bool operator()(const KeyIndex& a, const KeyIndex& b) const {
    const double ka = a.key;
    const double kb = b.key;
    if (ka < kb) return true;
    if (kb < ka) return false;
    return a.index < b.index;
  }
};
constexpr Before before{};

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

namespace {

// Near pairs per bucket of the sort, about: each bucket is sorted on its own.
constexpr std::size_t pairs_per_bucket = 1 << 14;
// Keys looked at per bucket to choose the bounds between the buckets.
constexpr std::size_t samples_per_bucket = 16;

// The near pairs of each chunk of rows, in row order.
std::vector<std::vector<KeyIndex>> near_pairs_by_chunk(std::span<const double> distance,
                                                       double max_distance, int threads) {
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
                  });
  return parts;
}

// Ascending bounds between the buckets, from keys spread over the pairs:
// a pair goes to the bucket of the first bound above its key, so equal
// keys share a bucket. Any bounds give the same result; these give
// buckets of about equal size.
std::vector<double> bucket_bounds(const std::vector<std::vector<KeyIndex>>& parts,
                                  std::size_t total, std::size_t buckets) {
  std::vector<double> sample;
  const std::size_t step = std::max<std::size_t>(1, total / (buckets * samples_per_bucket));
  std::size_t next = 0, seen = 0;
  for (const std::vector<KeyIndex>& part : parts) {
    for (; next < seen + part.size(); next += step) {
      const double key = part[next - seen].key;  // packed: read by value
      sample.push_back(key);
    }
    seen += part.size();
  }
  std::sort(sample.begin(), sample.end());
  std::vector<double> bounds;
  for (std::size_t b = 1; b < buckets; ++b) {
    const double bound = sample[b * sample.size() / buckets];
    if (bounds.empty() || bounds.back() < bound) bounds.push_back(bound);
  }
  return bounds;
}

}  // namespace

std::vector<KeyIndex> near_order(std::span<const double> distance, double max_distance,
                                 int threads) {
  std::vector<std::vector<KeyIndex>> parts = near_pairs_by_chunk(distance, max_distance, threads);
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<KeyIndex> sorted(total);
  if (total == 0) return sorted;
  const std::vector<double> bounds = bucket_bounds(parts, total, total / pairs_per_bucket + 1);
  const std::size_t buckets = bounds.size() + 1;
  const auto bucket_of = [&](double key) {
    return static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), key) -
                                    bounds.begin());
  };
  // Pairs per chunk and bucket, then where each chunk's share of each
  // bucket starts: buckets one after the other, chunks in order within each.
  std::vector<std::size_t> counts(parts.size() * buckets, 0);
  parallel_chunks(parts.size(), parts.size(), threads,
                  [&](std::size_t c, std::size_t, std::size_t) {
                    for (const KeyIndex& pair : parts[c])
                      ++counts[c * buckets + bucket_of(pair.key)];
                  });
  std::vector<std::size_t> bucket_begin(buckets + 1, 0);
  std::size_t at = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    bucket_begin[b] = at;
    for (std::size_t c = 0; c < parts.size(); ++c) {
      const std::size_t n = counts[c * buckets + b];
      counts[c * buckets + b] = at;
      at += n;
    }
  }
  bucket_begin[buckets] = at;
  parallel_chunks(parts.size(), parts.size(), threads,
                  [&](std::size_t c, std::size_t, std::size_t) {
                    for (const KeyIndex& pair : parts[c])
                      sorted[counts[c * buckets + bucket_of(pair.key)]++] = pair;
                    parts[c] = {};
                  });
  parallel_chunks(buckets, buckets, threads, [&](std::size_t b, std::size_t, std::size_t) {
    std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(bucket_begin[b]),
              sorted.begin() + static_cast<std::ptrdiff_t>(bucket_begin[b + 1]), before);
  });
  return sorted;
}

}  // namespace vof::distance
