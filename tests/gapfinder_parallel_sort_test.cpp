/*
 * Checks that the parallel partition and the parallel sort leave a table byte for byte as their
 * plain counterparts do, at several thread counts. Each test builds a seeded random table, runs
 * the plain routine on one copy to get the expected result, and runs the parallel one on a fresh
 * copy for each setting, since both work in place. Records with equal keys must also land in the
 * same order, which the tags make visible. The last test lets the sort skip ranges and compares
 * just the records that must still be in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/parallel_record_sort.h"
#include "common/record_sort.h"
#include "common/record_sort_plain.h"

namespace vof::gapfinder {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// The tag is the record's index in the unsorted table, so it tells equal keys apart.
struct Tagged {
  double key;
  std::int64_t tag;
};

double key_of_tagged(const Tagged& t) { return t.key; }

bool same(const std::vector<Tagged>& a, const std::vector<Tagged>& b) {
  // Comparing bytes lets a NaN match itself and keeps -0.0 distinct from 0.0, neither of which ==
  // on the keys would do.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Tagged)) == 0);
}

// Keys of a few kinds: many ties, sorted runs, reversed runs, NaNs (a NaN
// pivot reverses the range), infinities, both zeros.
std::vector<Tagged> random_table(std::size_t n, std::uint64_t seed, int kind) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> level(0, kind == 0 ? 3 : 1000);
  std::bernoulli_distribution rare(0.01);
  std::vector<Tagged> table(n);
  for (std::size_t i = 0; i < n; ++i) {
    double key = level(random);
    if (kind == 2) key = static_cast<double>(i / 7);
    if (kind == 3) key = -static_cast<double>(i / 3);
    if (kind == 4 && rare(random)) key = nan_value;
    // About one record in a hundred changes, and about one in a hundred of those becomes -0.0
    // while the rest become infinity.
    if (kind == 5 && rare(random)) key = rare(random) ? -0.0 : INFINITY;
    table[i] = {key, static_cast<std::int64_t>(i)};
  }
  if (kind == 6 && n > 0) table[n / 2].key = nan_value;  // NaN pivot
  return table;
}

TEST(ParallelPartition, SameRecordsAndCursorsAsThePlainPass) {
  std::uint64_t seed = 1;
  // The smallest sizes have fewer records than threads, down to 2 records for 16 threads.
  for (std::size_t n : {2, 3, 4, 5, 9, 64, 1000, 77777}) {
    for (int kind = 0; kind <= 6; ++kind) {
      const std::vector<Tagged> original = random_table(n, seed++, kind);
      std::vector<Tagged> plain = original;
      const PlainPartition expected =
          partition_records_plain(plain.data(), static_cast<std::int64_t>(n), key_of_tagged);
      for (int threads : {2, 3, 8, 16}) {
        std::vector<Tagged> parallel = original;
        const Partition p = partition_records_parallel(
            parallel.data(), static_cast<std::int64_t>(n), key_of_tagged, threads);
        EXPECT_EQ(p.left, expected.left) << n << " " << kind << " " << threads;
        EXPECT_EQ(p.right, expected.right) << n << " " << kind << " " << threads;
        EXPECT_TRUE(same(parallel, plain)) << n << " " << kind << " " << threads;
      }
    }
  }
}

TEST(ParallelRecordSort, SameOrderAsThePlainSort) {
  std::uint64_t seed = 100;
  for (std::size_t n : {0, 1, 2, 1000, 300000}) {
    for (int kind = 0; kind <= 6; ++kind) {
      const std::vector<Tagged> original = random_table(n, seed++, kind);
      std::vector<Tagged> plain = original;
      record_quick_sort_plain(plain.data(), static_cast<std::int64_t>(n), key_of_tagged);
      for (int spare : {0, 1, 7, 14}) {
        // A small partition grain puts the split partitions to work at
        // every level of a table of this size.
        std::vector<Tagged> parallel = original;
        // NeverLeave must pass over no range here, as the whole table is compared with the full
        // sort.
        sort_records_parallel(parallel.data(), static_cast<std::int64_t>(n), key_of_tagged, spare,
                              NeverLeave{}, 5000);
        EXPECT_TRUE(same(parallel, plain)) << n << " " << kind << " " << spare;
      }
    }
  }
}

TEST(ParallelRecordSort, RangesLeftAloneKeepTheRestInPlace) {
  // Leaving every range without a key below 10 unsorted: the records with
  // such keys still stand exactly where the full sort puts them.
  const auto no_small_key = [](const Tagged* first, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
      // A NaN key is not below 10, so a range with keys 12, NaN and 40 may be left alone, while a
      // single 9 forces it to be sorted.
      if (first[i].key < 10) return false;
    }
    return true;
  };
  for (int kind : {1, 4}) {
    const std::vector<Tagged> original = random_table(400000, 77 + kind, kind);
    std::vector<Tagged> plain = original;
    record_quick_sort_plain(plain.data(), 400000, key_of_tagged);
    std::vector<Tagged> partial = original;
    sort_records_parallel(partial.data(), 400000, key_of_tagged, 7, no_small_key, 5000);
    std::size_t small = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (plain[i].key < 10) {
        ++small;
        // Tags are unique within a table, so an equal tag means the same record at this position.
        EXPECT_EQ(partial[i].tag, plain[i].tag) << i;
      }
    }
    // Keys run from 0 to 1000, so about 10 in 1001 of the 400000 records, near 4000, are small;
    // the bound keeps the loop above from passing with little compared.
    EXPECT_GT(small, 1000u);
  }
}

}  // namespace
}  // namespace vof::gapfinder
