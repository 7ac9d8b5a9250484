#pragma once

// Formats rows on several threads and writes them in order: the rows are
// taken in batches, each batch is cut into chunks that threads format into
// their own buffers, and the buffers are written one after the other. The
// bytes are the same for every thread count.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/generate/text_sink.h"

namespace vof::generate {

// Appends the text of row `index` to `out`.
using RowFormatter = std::function<void(std::uint64_t index, std::string& out)>;

// Writes rows 0..count-1, or, when `order` is not empty, rows order[0],
// order[1], ... (then order.size() must equal count).
void write_rows(TextSink& sink, std::uint64_t count, std::span<const std::uint64_t> order,
                int threads, const RowFormatter& format_row);

}  // namespace vof::generate
