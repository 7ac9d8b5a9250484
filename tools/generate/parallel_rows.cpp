/*
 * Formats one batch at a time and writes it from the calling function, outside the parallel part,
 * so the sink needs no locking. Threads share format_row, which must therefore bear concurrent
 * calls.
 */
#include "tools/generate/parallel_rows.h"

#include <algorithm>
#include <vector>

#include "common/threads.h"

namespace vof::generate {

void write_rows(TextSink& sink, std::uint64_t count, std::span<const std::uint64_t> order,
                int threads, const RowFormatter& format_row) {
  // Chunks big enough to keep a thread busy, small enough that a batch of
  // them stays a modest amount of memory.
  constexpr std::uint64_t rows_per_chunk = 1 << 15;
  // At least four chunks even for zero threads; an empty batch would never advance the loop below.
  const std::uint64_t chunks_per_batch = static_cast<std::uint64_t>(std::max(threads, 1)) * 4;
  std::vector<std::string> buffers(chunks_per_batch);
  for (std::uint64_t batch_begin = 0; batch_begin < count;
       batch_begin += rows_per_chunk * chunks_per_batch) {
    const std::uint64_t batch_rows =
        std::min(count - batch_begin, rows_per_chunk * chunks_per_batch);
    // Rounds up for a short last batch: 40000 rows make 2 chunks of at most 32768.
    const std::uint64_t chunks = (batch_rows + rows_per_chunk - 1) / rows_per_chunk;
    parallel_chunks(batch_rows, chunks, threads,
                    [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                      std::string& out = buffers[chunk];
                      // Clearing usually keeps the capacity, so later batches reuse the memory.
                      out.clear();
                      for (std::uint64_t r = batch_begin + begin; r < batch_begin + end; ++r) {
                        format_row(order.empty() ? r : order[r], out);
                      }
                    });
    for (std::uint64_t c = 0; c < chunks; ++c) sink.write(buffers[c]);
  }
}

}  // namespace vof::generate
