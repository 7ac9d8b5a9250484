#include "common/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/equal_keys_order.h"
#include "common/record_sort_plain.h"
#include "tests/support/key_index_sort.h"

namespace vof {
namespace {

using test_support::sort_keys;

constexpr double nan_key = std::numeric_limits<double>::quiet_NaN();

struct Tagged {
  double key;
  int tag;
};

double key_of_tagged(const Tagged& t) { return t.key; }

// Tags (1-based positions) after the plain sort, or after the fast one.
std::vector<int> sorted_tags(std::vector<double> keys, bool plain) {
  std::vector<Tagged> table;
  for (std::size_t i = 0; i < keys.size(); ++i) table.push_back({keys[i], static_cast<int>(i + 1)});
  const auto n = static_cast<std::int64_t>(table.size());
  if (plain) {
    record_quick_sort_plain(table.data(), n, key_of_tagged);
  } else {
    record_quick_sort(table.data(), n, key_of_tagged);
  }
  std::vector<int> tags;
  for (const auto& t : table) tags.push_back(t.tag);
  return tags;
}

TEST(RecordSort, OrderOfEqualKeysAndNaNsFollowsThePartitionSteps) {
  struct Case {
    std::vector<double> keys;
    std::vector<int> expected;  // 1-based original positions, in output order
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{5}, {1}},
      {{1, 2}, {1, 2}},
      {{2, 1}, {2, 1}},
      {{7, 7}, {2, 1}},
      {{7, 7, 7}, {3, 2, 1}},
      {{7, 7, 7, 7}, {3, 4, 1, 2}},
      {{2, 1, 2, 1}, {2, 4, 3, 1}},
      {{4, 3, nan_key, 1}, {3, 4, 2, 1}},
      {{1, nan_key, 2}, {3, 2, 1}},
      {{INFINITY, 0, -INFINITY, 1e308}, {3, 2, 4, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted_tags(c.keys, true), c.expected);
    EXPECT_EQ(sorted_tags(c.keys, false), c.expected);
  }
}

TEST(RecordSort, NonPositiveCountsTouchNothing) {
  std::vector<Tagged> table = {{3, 1}, {2, 2}, {1, 3}};
  for (std::int64_t n : {0, 1, -1, -100}) {
    record_quick_sort(table.data(), n, key_of_tagged);
    EXPECT_EQ(table[0].tag, 1);
    EXPECT_EQ(table[2].tag, 3);
  }
}

// Depth counter for the plain sort written as two nested calls, the first call counted as one
// and calls on fewer than two records included.
int deepest_nesting(std::vector<double> keys) {
  struct Counter {
    int depth = 0;
    int deepest = 0;
    void sort(double* first, std::int64_t n) {
      ++depth;
      if (depth > deepest) deepest = depth;
      if (n >= 2) {
        const PlainPartition p = partition_records_plain(first, n, [](double k) { return k; });
        sort(first, p.right + 1);
        sort(first + p.left, n - p.left);
      }
      --depth;
    }
  } counter;
  counter.sort(keys.data(), static_cast<std::int64_t>(keys.size()));
  return counter.deepest;
}

TEST(RecordSort, EvenSplitsGiveDepthSeventeenFor100000Records) {
  std::vector<double> ascending(100000), descending(100000), equal(100000, 4.0);
  for (int i = 0; i < 100000; ++i) {
    ascending[i] = i;
    descending[i] = 100000 - i;
  }
  EXPECT_EQ(deepest_nesting(ascending), 17);
  EXPECT_EQ(deepest_nesting(descending), 17);
  EXPECT_EQ(deepest_nesting(equal), 17);
}

// Keys drawn from a small set (many equal keys), with NaNs, infinities and
// both zeros mixed in: the adversarial material for equal-key order.
std::vector<double> random_keys(std::mt19937_64& rng, std::size_t n, int distinct) {
  const double specials[] = {nan_key, INFINITY, -INFINITY, 0.0, -0.0};
  std::vector<double> keys(n);
  std::uniform_int_distribution<int> pick(0, distinct + 4);
  for (auto& k : keys) {
    const int p = pick(rng);
    k = p < 5 && (rng() % 8 == 0) ? specials[p] : static_cast<double>(p % (distinct + 1)) * 0.5;
  }
  return keys;
}

// One pass in blocks against one pass of the plain loop: the same cursors
// and the same table after it, on random keys with many equal ones and
// specials, sorted and reversed runs, all-equal and all-NaN ranges, and
// lengths on both sides of the block edges.
TEST(RecordSort, APassInBlocksIsThePlainPass) {
  std::mt19937_64 rng(2024);
  const std::size_t lengths[] = {2, 3, 511, 512, 513, 639, 640, 1000, 4097, 20000, 65536 + 7};
  for (const std::size_t n : lengths) {
    for (int kind = 0; kind < 6; ++kind) {
      std::vector<double> keys = random_keys(rng, n, kind == 0 ? 3 : 1000);
      if (kind == 2)
        std::sort(keys.begin(), keys.end(),
                  [](double a, double b) { return !std::isnan(a) && !std::isnan(b) && a < b; });
      if (kind == 3) std::reverse(keys.begin(), keys.end());
      if (kind == 4) std::fill(keys.begin(), keys.end(), 2.5);
      if (kind == 5) std::fill(keys.begin(), keys.end(), nan_key);
      std::vector<Tagged> plain, blocks;
      for (std::size_t i = 0; i < n; ++i) plain.push_back({keys[i], static_cast<int>(i)});
      blocks = plain;
      const auto count = static_cast<std::int64_t>(n);
      const PlainPartition a = partition_records_plain(plain.data(), count, key_of_tagged);
      Tagged* first = blocks.data();
      const Partition b = partition_in_blocks(
          count, [&](std::int64_t i) { return first[i].key; },
          [&](std::int64_t l, std::int64_t r) { std::swap(first[l], first[r]); });
      EXPECT_EQ(a.right, b.right) << n << " keys, kind " << kind;
      EXPECT_EQ(a.left, b.left) << n << " keys, kind " << kind;
      bool same = true;
      for (std::size_t i = 0; i < n; ++i) same = same && plain[i].tag == blocks[i].tag;
      EXPECT_TRUE(same) << n << " keys, kind " << kind;
    }
  }
}

TEST(RecordSort, BoundedParallelAndIndexFormsMatchThePlainRecursion) {
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = round < 40 ? rng() % 200 : 150000 + rng() % 100000;
    const int distinct = 1 + static_cast<int>(rng() % 50);
    std::vector<double> keys = random_keys(rng, n, distinct);
    if (round % 10 == 9)
      std::sort(keys.begin(), keys.end(),
                [](double a, double b) { return !std::isnan(a) && !std::isnan(b) && a < b; });

    std::vector<Tagged> plain, bounded, parallel;
    for (std::size_t i = 0; i < n; ++i) plain.push_back({keys[i], static_cast<int>(i)});
    bounded = parallel = plain;
    const auto count = static_cast<std::int64_t>(n);
    record_quick_sort_plain(plain.data(), count, key_of_tagged);
    record_quick_sort(bounded.data(), count, key_of_tagged);
    record_quick_sort_parallel(parallel.data(), count, key_of_tagged, 7);
    const std::vector<KeyIndex> order = sort_keys(std::span<const double>(keys), 4);

    ASSERT_EQ(order.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(bounded[i].tag, plain[i].tag) << "round " << round << " at " << i;
      ASSERT_EQ(parallel[i].tag, plain[i].tag) << "round " << round << " at " << i;
      ASSERT_EQ(static_cast<int>(order[i].index), plain[i].tag) << "round " << round << " at " << i;
    }
  }
}

TEST(RecordSort, BoundedFormSurvivesAdversarialDepth) {
  // Keys that put the largest key at the pivot position each time make the
  // plain sort written as two nested calls n deep; the bounded form must still finish.
  const std::int64_t n = 200000;
  std::vector<double> keys(n);
  for (std::int64_t i = 0; i < n; ++i) keys[i] = static_cast<double>(i % 3);
  std::vector<KeyIndex> order = sort_keys(std::span<const double>(keys), 1);
  ASSERT_EQ(order.size(), keys.size());
  std::vector<double> reordered;
  for (const KeyIndex& k : order) reordered.push_back(keys[k.index]);
  EXPECT_TRUE(std::is_sorted(reordered.begin(), reordered.end()));
}

// Tags after the plain sort of the given keys.
std::vector<int> plain_tags(const std::vector<double>& keys) {
  std::vector<Tagged> table;
  for (std::size_t i = 0; i < keys.size(); ++i) table.push_back({keys[i], static_cast<int>(i)});
  record_quick_sort_plain(table.data(), static_cast<std::int64_t>(table.size()), key_of_tagged);
  std::vector<int> tags;
  for (const auto& t : table) tags.push_back(t.tag);
  return tags;
}

TEST(EqualKeysOrder, IsThePlainSortOnEqualKeys) {
  std::vector<std::uint32_t> counts;
  for (std::uint32_t n = 0; n <= 300; ++n) counts.push_back(n);
  for (const std::uint32_t n : {1023u, 1024u, 1025u, 46440u, 99999u}) counts.push_back(n);
  for (const std::uint32_t n : counts) {
    const std::vector<std::uint32_t> order = equal_keys_order(n);
    const std::vector<int> expected = plain_tags(std::vector<double>(n, 2.5));
    ASSERT_EQ(order.size(), expected.size());
    for (std::uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(static_cast<int>(order[i]), expected[i]) << "n " << n << " at " << i;
    }
  }
}

TEST(EqualKeysOrder, RunsOfEqualKeysInsideLargerTables) {
  // Long runs of one key (both zeros among them, which compare equal), a run
  // with one NaN or one other key at its end, and runs split by the first
  // partitions: the bounded sort must match the plain sort record for record.
  std::mt19937_64 rng(99);
  for (int round = 0; round < 12; ++round) {
    const std::size_t n = 1000 + rng() % 20000;
    std::vector<double> keys(n);
    const std::size_t run = 64 + rng() % 3000;
    for (std::size_t i = 0; i < n; ++i) {
      const double level = static_cast<double>((i / run) % 5);
      keys[i] = level == 0 && rng() % 2 ? -0.0 : level;
    }
    if (round % 3 == 1) keys[n - 1] = nan_key;
    if (round % 3 == 2) keys[n / 2] = 0.5;
    if (round % 4 == 3) std::shuffle(keys.begin(), keys.end(), rng);
    std::vector<Tagged> bounded;
    for (std::size_t i = 0; i < n; ++i) bounded.push_back({keys[i], static_cast<int>(i)});
    record_quick_sort(bounded.data(), static_cast<std::int64_t>(n), key_of_tagged);
    const std::vector<int> expected = plain_tags(keys);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(bounded[i].tag, expected[i]) << "round " << round << " at " << i;
    }
  }
}

}  // namespace
}  // namespace vof
