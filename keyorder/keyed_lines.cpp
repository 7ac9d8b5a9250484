#include "keyorder/keyed_lines.h"

#include <atomic>
#include <string_view>

#include "common/descriptor_reader.h"
#include "common/huge_pages.h"
#include "common/threads.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/key_stream.h"
#include "keyorder/line_chunks.h"
#include "keyorder/line_faults.h"

namespace vof::keyorder {

namespace {

// Bytes handed on per read of the key pipe.
constexpr std::size_t key_block_size = std::size_t{1} << 20;

// Space past the text for the last read of the line pipe (which asks for a
// megabyte at a time).
constexpr std::size_t line_read_headroom = std::size_t{1} << 20;

const std::string key_pipe_output = output_of(key_command_name);
const std::string line_pipe_output = output_of(line_command_name);

}  // namespace

KeyedLines pair_keyed_lines(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int threads) {
  return pair_keyed_lines(key_pipe, line_pipe, size_hint, threads, {});
}

KeyedLines pair_keyed_lines(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int threads,
                            const LinesArrived& lines_arrived) {
  KeyStream keys;
  KeyedLines result;
  // Set once the line side has its records: from then on the key side puts
  // each block's keys straight into them, so that little is left to do
  // when the key pipe ends.
  std::atomic<bool> records_ready{false};
  const auto place_keys = [&] {
    keys.take_keys(result.records.size(),
                   [&](std::uint64_t line, double key) { result.records[line].key = key; });
  };
  // The key pipe is read beside the line pipe, so neither command waits on
  // a full pipe while the other is read.
  run_beside(
      true,
      [&] {
        read_descriptor_blocks(fileno(key_pipe), key_block_size, key_pipe_output,
                               [&](std::string_view b) {
                                 keys.feed(b);
                                 if (records_ready.load(std::memory_order_acquire)) place_keys();
                               });
        keys.finish();
      },
      [&] {
        // The pipe carries at most the table (and the newline awk adds to a
        // last line), so the reservation holds it. The text is filled once
        // and given back as the run ends, where its release on small pages
        // would cost milliseconds; on huge pages it costs almost nothing.
        result.text.reserve(size_hint + 1 + line_read_headroom);
        advise_huge_pages(result.text.data(), result.text.capacity());
        read_descriptor_to_end(fileno(line_pipe), result.text, line_pipe_output, size_hint + 1);
        result.records = split_records(result.text, threads);
        records_ready.store(true, std::memory_order_release);
        if (lines_arrived) lines_arrived(result.text.size());
      });
  place_keys();

  result.data_lines = result.records.size();
  result.key_lines = keys.lines();
  // Lines past the last key have none; the line counts then disagree.
  if (result.key_lines < result.records.size()) result.records.resize(result.key_lines);
  keys.keys = {};
  result.fault = filter_bad_keys(result.text, keys.bad, result.records);
  if (result.fault) {
    result.records = {};
    result.text = {};
  }
  return result;
}

KeyedLines read_keyed_lines(const KeyToken& token, int threads, const LinesArrived& lines_arrived) {
  return read_paired_lines(
      [&](FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int t) {
        return pair_keyed_lines(key_pipe, line_pipe, size_hint, t, lines_arrived);
      },
      token, threads);
}

}  // namespace vof::keyorder
