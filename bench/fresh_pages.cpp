/*
 * Exercises two kinds of memory use in one run: fresh pages written once each, and a mapped input
 * file summed block by block. run_fresh_pages parses the arguments, then creates the FreshBytes,
 * which stays alive while the file is read, and prints the byte sum beside the page count. The
 * requested thread count, raised to at least 1, governs both parts.
 */
#include "bench/fresh_pages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/huge_pages.h"
#include "common/input_file.h"
#include "common/mapped_text.h"
#include "common/number_scanner.h"
#include "common/page_sizes.h"
#include "common/table_reader_blocks.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "common/uninitialised_memory.h"

namespace vof::bench {

namespace {

constexpr std::string_view usage = "usage: vof-fresh-pages INPUT BYTES";

// The sum of the bytes of [begin, end), in one chunk a thread.
std::uint64_t sum_on_threads(const char* begin, const char* end, int threads) {
  const auto n = static_cast<std::size_t>(end - begin);
  const auto chunks = static_cast<std::size_t>(std::max(threads, 1));
  std::vector<std::uint64_t> sums(chunks, 0);
  parallel_chunks(n, chunks, threads, [&](std::size_t first, std::size_t last, std::size_t c) {
    std::uint64_t sum = 0;
    // Plain char may be signed, in which case byte 0xFF would add -1 instead of 255.
    for (std::size_t i = first; i < last; ++i) sum += static_cast<unsigned char>(begin[i]);
    // Stored once per chunk from a local sum, so the threads do not keep writing to neighbouring
    // elements in the loop.
    sums[c] = sum;
  });
  std::uint64_t total = 0;
  for (const std::uint64_t sum : sums) total += sum;
  return total;
}

}  // namespace

FreshPagesRequest parse_fresh_pages_arguments(std::span<const std::string_view> args, int threads) {
  if (args.size() != 2)
    throw UsageError("needs an input file and a byte count", std::string(usage));
  FreshPagesRequest request;
  request.input = std::string(args[0]);
  const std::string_view count = args[1];
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), bytes);
  // from_chars stops at the first character that is not a digit, so "12k" converts to 12 but
  // leaves end short and is refused, as is "-1". The upper bound also keeps the later rounding up
  // to whole pages from wrapping.
  if (count.empty() || error != std::errc() || end != count.data() + count.size() ||
      bytes > std::uint64_t{std::size_t(-1) / 2}) {
    throw UsageError("BYTES is not a whole number of bytes: \"" + std::string(count) + "\"",
                     std::string(usage));
  }
  request.bytes = static_cast<std::size_t>(bytes);
  request.threads = std::max(threads, 1);
  return request;
}

std::uint64_t read_as_the_readers_do(const std::string& path, int threads) {
  InputFile file(path);
  std::optional<MappedText> text = MappedText::map(file, scan_padding);
  if (!text) throw ToolError("cannot map '" + path + "' (not a non-empty regular file?)");
  const std::size_t block = table_block_bytes(threads);
  std::uint64_t sum = 0;
  const char* at = text->begin();
  // The loop only maps the block after the current one, so the first is requested here.
  text->map_ahead(at, block);
  while (at < text->end()) {
    // The last block may be short: with blocks of 4 bytes, a text of 10 is read as 4, 4 and 2.
    const char* next = at + std::min(block, static_cast<std::size_t>(text->end() - at));
    // As the readers do beside the parse of a block: the text before it
    // given back, and the next block's pages mapped.
    run_beside(
        threads > 1, [&] { sum += sum_on_threads(at, next, threads); },
        [&] {
          // Only text before the current block is given back, since the other task is still
          // reading from at onwards.
          text->release_before(at);
          if (next < text->end()) text->map_ahead(next, block);
        });
    at = next;
  }
  return sum;
}

FreshBytes::FreshBytes(std::size_t bytes, int threads) {
  if (bytes == 0) return;
  data_ = reserve_pages(bytes);
  bytes_ = bytes;
  // The advice has to precede the first touch, because a page's size is settled when it is faulted
  // in.
  advise_huge_pages(data_, bytes);
  if (threads > 1) fault_in_huge_pages(data_, bytes, threads);
  // Every page written once, on every thread: those the system gave as
  // huge pages are there already, the others are taken now.
  const std::size_t page = page_bytes();
  // Rounded up so a partial last page counts: with 4096-byte pages, 10000 bytes make 3 pages.
  pages_ = (bytes + page - 1) / page;
  // Nothing reads these bytes back, so without volatile the compiler could drop the writes and the
  // pages would not be touched.
  auto* bytes_at = static_cast<volatile unsigned char*>(data_);
  const auto chunks = static_cast<std::size_t>(std::max(threads, 1));
  parallel_chunks(pages_, chunks, threads, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t p = first; p < last; ++p) bytes_at[p * page] = 1;
  });
}

FreshBytes::~FreshBytes() { release_pages(data_, bytes_); }

int run_fresh_pages(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const FreshPagesRequest request = parse_fresh_pages_arguments(args, configured_thread_count());
  const FreshBytes fresh(request.bytes, request.threads);
  const std::uint64_t sum = read_as_the_readers_do(request.input, request.threads);
  const std::size_t pages = fresh.pages();
  std::printf("byte sum %llu, %zu fresh bytes in %zu pages, %d threads\n",
              static_cast<unsigned long long>(sum), request.bytes, pages, request.threads);
  return 0;
}

}  // namespace vof::bench
