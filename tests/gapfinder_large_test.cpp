// A field of more than ten million rows is read and processed whole, at any
// thread count. Slow: label "slow".

#include <gtest/gtest.h>

#include <string>

#include "gapfinder_run_support.h"

namespace vof::gapfinder::testing {
namespace {

TEST(GapfinderLarge, MoreThanTenMillionRows) {
  const ScratchDir scratch;
  const long long rows = generate_field(scratch, 10'100'000, 3, true);
  ASSERT_GT(rows, 10'000'000);
  std::string first_out, first_file;
  for (int threads : {15, 1}) {
    const RunResult r =
        scratch.run(fast_program, {"0.00465116279", "0.1", "0"}, {.threads = threads});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Number of All Vectors: " + std::to_string(rows) + "\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("for " + std::to_string(rows) + " Vectors Found"), std::string::npos);
    const std::string file = scratch.read("output");
    EXPECT_GT(file.size(), 0u);
    if (first_out.empty()) {
      first_out = r.out;
      first_file = file;
    } else {
      EXPECT_EQ(r.out, first_out);
      EXPECT_TRUE(file == first_file);
    }
  }
}

}  // namespace
}  // namespace vof::gapfinder::testing
