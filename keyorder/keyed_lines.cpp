#include "keyorder/keyed_lines.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/descriptor_reader.h"
#include "common/huge_pages.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/key_number.h"
#include "keyorder/key_stream.h"
#include "keyorder/line_chunks.h"
#include "keyorder/line_text.h"

namespace vof::keyorder {

namespace {

// Bytes handed on per read of the key pipe.
constexpr std::size_t key_block_size = std::size_t{1} << 20;

// Room past the text for the last read of the line pipe (which asks for a
// megabyte at a time).
constexpr std::size_t line_read_headroom = std::size_t{1} << 20;

const std::string key_pipe_output = "the output of " + std::string(key_command_name);
const std::string line_pipe_output = "the output of " + std::string(line_command_name);

// A getline buffer that is given back on every way out.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  ~LineBuffer() { std::free(data); }
  ssize_t read_from(FILE* stream) { return ::getline(&data, &capacity, stream); }
};

template <class Pair>
KeyedLines read_with(const Pair& pair, const KeyToken& token, int threads) {
  struct stat table {};
  const std::size_t size_hint = ::stat(table_path, &table) == 0 && S_ISREG(table.st_mode)
                                    ? static_cast<std::size_t>(table.st_size)
                                    : 0;
  CommandPipe keys(key_command(token), std::string(key_command_name));
  CommandPipe lines(line_command(token), std::string(line_command_name));
  KeyedLines result = pair(keys.stream(), lines.stream(), size_hint, threads);
  keys.close();
  lines.close();
  check_keyed_lines(result, token, table_path);
  return result;
}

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
  result.fault = settle_bad_keys(result.text, keys.bad, result.records);
  if (result.fault) {
    result.records = {};
    result.text = {};
  }
  return result;
}

KeyedLines pair_keyed_lines_plain(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int) {
  KeyedLines result;
  result.text.reserve(size_hint);
  LineBuffer key_line;
  LineBuffer data_line;
  for (;;) {
    const ssize_t k = key_line.read_from(key_pipe);
    const ssize_t d = data_line.read_from(line_pipe);
    if (k < 0 && d < 0) break;
    if (k >= 0) ++result.key_lines;
    if (d >= 0) ++result.data_lines;
    if (k < 0 || d < 0 || result.fault) continue;
    const std::uint64_t index = result.data_lines - 1;
    const std::string_view key_text =
        without_newline(std::string_view(key_line.data, static_cast<std::size_t>(k)));
    const std::string_view data(data_line.data, static_cast<std::size_t>(d));
    if (const auto key = parse_key_plain(key_text)) {
      result.records.push_back({*key, result.text.size(), data.size()});
      result.text.append(data);
    } else if (is_blank_line(without_newline(data))) {
      continue;
    } else if (key_text.empty()) {
      result.fault =
          LineFault{index, LineFault::Kind::missing_field, excerpt(without_newline(data))};
    } else {
      result.fault = LineFault{index, LineFault::Kind::not_a_number, excerpt(key_text)};
    }
  }
  if (std::ferror(key_pipe)) {
    throw ToolError("cannot read " + key_pipe_output + ": " + std::strerror(errno));
  }
  if (std::ferror(line_pipe)) {
    throw ToolError("cannot read " + line_pipe_output + ": " + std::strerror(errno));
  }
  if (result.fault) {
    result.records = {};
    result.text = {};
  }
  return result;
}

void check_keyed_lines(const KeyedLines& lines, const KeyToken& token, const std::string& path) {
  if (lines.fault) {
    const LineFault& f = *lines.fault;
    const std::string where =
        path + " line " +
        std::to_string(static_cast<std::uint64_t>(token.header_line) + 1 + f.data_line);
    if (f.kind == LineFault::Kind::missing_field) {
      throw ToolError(where + " has no field " + token.digits + ": '" + f.text + "'");
    }
    throw ToolError(where + ": field " + token.digits + " does not begin with a number: '" +
                    f.text + "'");
  }
  if (lines.key_lines != lines.data_lines) {
    throw ToolError(std::string(key_command_name) + " printed " + std::to_string(lines.key_lines) +
                    " lines for " + std::to_string(lines.data_lines) + " data lines of " + path +
                    " (did the file change during the run?)");
  }
}

KeyedLines read_keyed_lines(const KeyToken& token, int threads, const LinesArrived& lines_arrived) {
  return read_with(
      [&](FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int t) {
        return pair_keyed_lines(key_pipe, line_pipe, size_hint, t, lines_arrived);
      },
      token, threads);
}

KeyedLines read_keyed_lines_plain(const KeyToken& token, int threads) {
  return read_with(pair_keyed_lines_plain, token, threads);
}

}  // namespace vof::keyorder
