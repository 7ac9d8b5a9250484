#include "vof_distance/near_order.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "common/threads.h"

namespace vof::distance {

namespace {

constexpr std::size_t rows_per_chunk = 1 << 16;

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

// An unsigned number in the order of the distances, -0 and 0 alike (no
// key is NaN: a NaN distance is never near).
std::uint64_t ordered_bits(double key) {
  const auto bits = std::bit_cast<std::uint64_t>(key == 0 ? 0.0 : key);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

constexpr int digit_bits = 11;
constexpr int digits = (64 + digit_bits - 1) / digit_bits;
constexpr std::size_t digit_values = std::size_t{1} << digit_bits;

// Sorts [first, last), which holds the pairs in ascending row order, by
// key: a stable radix sort of the ordered bits, least significant digit
// first, so that equal keys keep their rows' order: ascending distance,
// then ascending row. A digit that every key shares is skipped.
void sort_bucket(KeyIndex* first, KeyIndex* last, std::vector<KeyIndex>& spare,
                 std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare_keys) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n < 2) return;
  keys.resize(n);
  spare_keys.resize(n);
  spare.resize(n);
  std::vector<std::uint32_t> counts(digits * digit_values, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const double key = first[i].key;  // packed: read by value
    keys[i] = ordered_bits(key);
    for (int d = 0; d < digits; ++d) {
      ++counts[static_cast<std::size_t>(d) * digit_values +
               ((keys[i] >> (d * digit_bits)) & (digit_values - 1))];
    }
  }
  KeyIndex* from = first;
  KeyIndex* to = spare.data();
  std::uint64_t* from_keys = keys.data();
  std::uint64_t* to_keys = spare_keys.data();
  for (int d = 0; d < digits; ++d) {
    std::uint32_t* count = counts.data() + static_cast<std::size_t>(d) * digit_values;
    const int shift = d * digit_bits;
    if (count[(from_keys[0] >> shift) & (digit_values - 1)] == n) continue;
    std::uint32_t at = 0;
    for (std::size_t v = 0; v < digit_values; ++v) at += std::exchange(count[v], at);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t place = count[(from_keys[i] >> shift) & (digit_values - 1)]++;
      to[place] = from[i];
      to_keys[place] = from_keys[i];
    }
    std::swap(from, to);
    std::swap(from_keys, to_keys);
  }
  if (from != first) std::copy(from, from + n, first);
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
  // Each bucket holds its pairs in row order (chunks in order, rows in
  // order within each), which the stable sort keeps among equal keys.
  const std::size_t groups = std::min<std::size_t>(buckets, 4 * static_cast<std::size_t>(threads));
  parallel_chunks(buckets, groups, threads, [&](std::size_t b0, std::size_t b1, std::size_t) {
    std::vector<KeyIndex> spare;
    std::vector<std::uint64_t> keys, spare_keys;
    for (std::size_t b = b0; b < b1; ++b) {
      sort_bucket(sorted.data() + bucket_begin[b], sorted.data() + bucket_begin[b + 1], spare, keys,
                  spare_keys);
    }
  });
  return sorted;
}

}  // namespace vof::distance
