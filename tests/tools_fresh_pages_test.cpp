// The floor of the run after other work (vof-fresh-pages): its arguments,
// that its reading looks at every byte of the file, and that it takes the
// fresh bytes it is asked for.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/fresh_pages.h"
#include "bench/measure.h"
#include "common/page_sizes.h"
#include "common/tool_error.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace vof::bench {
namespace {

using test_support::ScratchDir;

TEST(FreshPages, TakesAFileAndAWholeNumberOfBytes) {
  const std::vector<std::string_view> good = {"input", "12345"};
  const FreshPagesRequest request = parse_fresh_pages_arguments(good, 7);
  EXPECT_EQ(request.input, "input");
  EXPECT_EQ(request.bytes, 12345u);
  EXPECT_EQ(request.threads, 7);
  EXPECT_EQ(parse_fresh_pages_arguments(std::vector<std::string_view>{"a", "0"}, 0).threads, 1);
  const std::vector<std::vector<std::string_view>> bad = {{},
                                                          {"input"},
                                                          {"input", "1", "2"},
                                                          {"input", ""},
                                                          {"input", "-1"},
                                                          {"input", "1e6"},
                                                          {"input", "12 "},
                                                          {"input", "0x10"},
                                                          {"input", "99999999999999999999999"}};
  for (const auto& args : bad) {
    EXPECT_THROW(parse_fresh_pages_arguments(args, 1), UsageError)
        << (args.size() > 1 ? args[1] : "(too few)");
  }
}

TEST(FreshPages, LooksAtEveryByteOfTheFile) {
  const ScratchDir dir("vof-fresh-pages");
  std::mt19937 random(27);
  // More than two one-thread blocks and a ragged end; and a tiny file.
  for (const std::size_t size : {std::size_t{2} * (1 << 20) + 12345, std::size_t{3}}) {
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    const auto path = dir.path() / "input";
    test_support::write_file(path, text);
    const std::uint64_t plain = std::accumulate(
        text.begin(), text.end(), std::uint64_t{0},
        [](std::uint64_t sum, char c) { return sum + static_cast<unsigned char>(c); });
    for (const int threads : {1, 2, 5}) {
      EXPECT_EQ(read_as_the_readers_do(path.string(), threads), plain)
          << size << " bytes, " << threads << " threads";
    }
  }
  test_support::write_file(dir.path() / "empty", "");
  EXPECT_THROW(read_as_the_readers_do((dir.path() / "empty").string(), 2), ToolError);
  EXPECT_THROW(read_as_the_readers_do((dir.path() / "missing").string(), 2), ToolError);
}

TEST(FreshPages, TakesTheBytesItIsAskedFor) {
  const std::size_t page = page_bytes();
  for (const auto& [bytes, pages] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, 0}, {1, 1}, {page, 1}, {10 * page + 1, 11}}) {
    EXPECT_EQ(FreshBytes(bytes, 3).pages(), pages) << bytes;
  }

  // The run is bounded by an address-space limit, which the sanitizer's
  // shadow memory cannot live under.
  if (test_support::under_address_sanitizer()) {
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
  }
  // The program's peak memory grows by the bytes taken (give or take the
  // few MiB by which a run's own peak varies: its threads' stacks, the
  // allocator's arenas).
  const ScratchDir dir("vof-fresh-pages");
  test_support::write_file(dir.path() / "input", "1 2 3\n");
  const std::string program = test_support::bin_path("vof-fresh-pages");
  ASSERT_TRUE(std::filesystem::exists(program)) << "build vof-fresh-pages first";
  const std::string input = (dir.path() / "input").string();
  auto peak_kib = [&](const std::string& bytes) {
    const Measurement m = run_measured(
        {"",
         "/dev/null",
         {},
         {"sh", "-c",
          "ulimit -v 1000000; VOF_THREADS=3 exec " + program + " " + input + " " + bytes}});
    EXPECT_EQ(m.exit_status, 0) << bytes;
    return m.max_rss_kib;
  };
  const long none = peak_kib("0");
  const long some = peak_kib(std::to_string(std::size_t{96} << 20));
  EXPECT_GE(some - none, 92 * 1024);
  EXPECT_LT(some - none, 100 * 1024);
}

}  // namespace
}  // namespace vof::bench
