/*
 * Builds one seeded table of 1,000,123 lines, runs keyorder and keyorder-plain on it in separate
 * scratch directories, and compares the two outputs. Agreement alone would not show a mistake both
 * programs share, so the output is also checked by size, line count and key order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace vof::keyorder {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// More data lines than the old fixed table held, with repeated keys: both
// programs keep every line and agree byte for byte.
TEST(KeyorderLarge, MoreThanAMillionLines) {
  constexpr int lines = 1'000'123;
  std::string table = "2 id key\n";
  // The longest line, such as "r1000122 99999.9" with its newline, takes 17 bytes, so 24 a line
  // leaves room for the header too.
  table.reserve(static_cast<std::size_t>(lines) * 24);
  std::uint64_t state = 12345;
  for (int i = 0; i < lines; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    table += 'r';
    table += std::to_string(i);
    table += ' ';
    // Keys run from 0.0 to 99999.9 in steps of 0.1, one million values for 1,000,123 lines, so at
    // least 123 lines repeat a key.
    table += std::to_string((state >> 33) % 100000);
    table += '.';
    table += std::to_string((state >> 20) % 10);
    table += '\n';
  }
  ScratchDir fast_dir;
  ScratchDir plain_dir;
  write_file(fast_dir / "input-to-sort", table);
  write_file(plain_dir / "input-to-sort", table);
  const auto fast = fast_dir.run("keyorder");
  const auto plain = plain_dir.run("keyorder-plain");
  ASSERT_EQ(fast.status, 0) << fast.err;
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string sorted = read_file(fast_dir / "sorted-ascending");
  // Compared as a bool, so that a failure does not print both tables.
  EXPECT_TRUE(sorted == read_file(plain_dir / "sorted-ascending"));
  EXPECT_EQ(sorted.size(), table.size() - std::string("2 id key\n").size());

  // Every line is there, in non-decreasing key order.
  std::size_t count = 0;
  double previous = -1;
  for (std::size_t at = 0; at < sorted.size();) {
    const std::size_t newline = sorted.find('\n', at);
    ASSERT_NE(newline, std::string::npos);
    const double key = std::strtod(sorted.c_str() + sorted.find(' ', at) + 1, nullptr);
    ASSERT_LE(previous, key) << "line " << count;
    previous = key;
    ++count;
    at = newline + 1;
  }
  EXPECT_EQ(count, static_cast<std::size_t>(lines));
}

}  // namespace
}  // namespace vof::keyorder
