#pragma once

// Writing many formatted rows fast and in order: rows [0, row_count) are cut
// into chunks of `rows_per_chunk` rows, workers format chunks into text, and
// one writer writes the texts to the file in chunk order, all of them jobs of
// one parallel_chunks call.
// At most two chunks per worker are in flight, so the memory held stays at
// about 2 * threads * (text of one chunk) whatever the row count.
//
// `format_rows(begin, end, text)` appends the text of rows [begin, end) to
// `text` (which arrives empty and may keep capacity from an earlier chunk).
// It is called from several threads at once, each time for a different
// range, and must produce text that depends only on the rows of its range;
// then the file holds exactly what one sequential loop over all rows writes,
// for every thread count and chunk size. A row may produce no text (a
// filtered row) or several lines.
//
// Errors: the first exception of a worker, or of a write, stops the others
// and is thrown from here after every worker has finished.
//
//   write_rows_in_chunks(file, rows.size(), threads,
//                        [&](std::size_t b, std::size_t e, std::string& text) {
//                          for (std::size_t i = b; i < e; ++i) append_line(text, rows[i]);
//                        });

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "common/threads.h"

namespace vof {

// Rows per chunk when the caller has no better figure: about a megabyte of
// text at five numbers per row, large enough that the hand-over costs
// nothing next to the formatting.
inline constexpr std::size_t default_rows_per_chunk = 16384;

namespace chunked_writer_detail {

// The hand-over between the workers and the writing thread. Chunk c is
// formatted into slot c % slots.size(); a worker takes chunk c only once
// chunk c - slots.size() has been written, which frees its slot.
struct Pipeline {
  explicit Pipeline(std::size_t chunk_count, std::size_t slot_count)
      : chunks(chunk_count), texts(slot_count), ready(slot_count, false) {}

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t chunks;
  std::size_t next_to_format = 0;
  std::size_t written = 0;
  bool stopping = false;
  std::exception_ptr failure;
  std::vector<std::string> texts;
  std::vector<bool> ready;

  void fail(std::exception_ptr error) {
    std::lock_guard lock(mutex);
    if (!failure) failure = error;
    stopping = true;
    changed.notify_all();
  }
};

// Formats chunk `chunk` into its slot; false (with the failure kept) when
// the formatting throws.
template <class FormatRows>
bool format_chunk(Pipeline& p, std::size_t chunk, std::size_t row_count, std::size_t rows_per_chunk,
                  const FormatRows& format_rows) {
  std::string& text = p.texts[chunk % p.texts.size()];  // the taker's alone until ready
  try {
    text.clear();
    const std::size_t begin = chunk * rows_per_chunk;
    format_rows(begin, std::min(row_count, begin + rows_per_chunk), text);
  } catch (...) {
    p.fail(std::current_exception());
    return false;
  }
  return true;
}

// A worker: takes the next chunk, waits for its slot to be free, formats it.
template <class FormatRows>
void format_chunks(Pipeline& p, std::size_t row_count, std::size_t rows_per_chunk,
                   const FormatRows& format_rows) {
  for (;;) {
    std::size_t chunk = 0;
    {
      std::unique_lock lock(p.mutex);
      if (p.stopping || p.next_to_format >= p.chunks) return;
      chunk = p.next_to_format++;
      // Wait for the slot's previous chunk to be written.
      p.changed.wait(lock, [&] { return p.stopping || chunk < p.written + p.texts.size(); });
      if (p.stopping) return;
    }
    if (!format_chunk(p, chunk, row_count, rows_per_chunk, format_rows)) return;
    std::lock_guard lock(p.mutex);
    p.ready[chunk % p.texts.size()] = true;
    p.changed.notify_all();
  }
}

// Writes the chunks in order as they become ready, formatting itself each
// chunk that no worker has taken yet: so the text comes out whole however
// few workers there are, none at all included.
template <class FormatRows>
void write_chunks(Pipeline& p, OutputFile& out, std::size_t row_count, std::size_t rows_per_chunk,
                  const FormatRows& format_rows) {
  for (std::size_t chunk = 0; chunk < p.chunks; ++chunk) {
    const std::size_t slot = chunk % p.texts.size();
    bool mine = false;
    {
      std::unique_lock lock(p.mutex);
      if (!p.stopping && p.next_to_format == chunk) {
        ++p.next_to_format;  // every chunk before it is written: its slot is free
        mine = true;
      } else {
        p.changed.wait(lock, [&] { return p.stopping || p.ready[slot]; });
      }
      if (p.stopping) return;
    }
    if (mine && !format_chunk(p, chunk, row_count, rows_per_chunk, format_rows)) return;
    out.write(p.texts[slot]);
    std::lock_guard lock(p.mutex);
    p.ready[slot] = false;
    ++p.written;
    p.changed.notify_all();
  }
}

}  // namespace chunked_writer_detail

// The plain form: one loop over the rows, one text per chunk, in order.
template <class FormatRows>
void write_rows_sequentially(OutputFile& out, std::size_t row_count, const FormatRows& format_rows,
                             std::size_t rows_per_chunk = default_rows_per_chunk) {
  rows_per_chunk = std::max<std::size_t>(rows_per_chunk, 1);
  std::string text;
  for (std::size_t begin = 0; begin < row_count; begin += rows_per_chunk) {
    text.clear();
    format_rows(begin, std::min(row_count, begin + rows_per_chunk), text);
    out.write(text);
  }
}

template <class FormatRows>
void write_rows_in_chunks(OutputFile& out, std::size_t row_count, int threads,
                          const FormatRows& format_rows,
                          std::size_t rows_per_chunk = default_rows_per_chunk) {
  using namespace chunked_writer_detail;
  rows_per_chunk = std::max<std::size_t>(rows_per_chunk, 1);
  const std::size_t chunks = (row_count + rows_per_chunk - 1) / rows_per_chunk;
  if (threads <= 1 || chunks <= 1) {
    write_rows_sequentially(out, row_count, format_rows, rows_per_chunk);
    return;
  }
  const auto worker_count = std::min<std::size_t>(static_cast<std::size_t>(threads), chunks);
  Pipeline pipeline(chunks, 2 * worker_count);
  // Job 0 writes, the others format. parallel_chunks hands job 0 out first,
  // so the writer runs from the start, beside the formatters it waits for.
  const std::size_t jobs = worker_count + 1;
  parallel_chunks(jobs, jobs, static_cast<int>(jobs),
                  [&](std::size_t, std::size_t, std::size_t job) {
                    if (job != 0) {
                      format_chunks(pipeline, row_count, rows_per_chunk, format_rows);
                      return;
                    }
                    try {
                      write_chunks(pipeline, out, row_count, rows_per_chunk, format_rows);
                    } catch (...) {
                      pipeline.fail(std::current_exception());
                    }
                  });
  if (pipeline.failure) std::rethrow_exception(pipeline.failure);
}

}  // namespace vof
