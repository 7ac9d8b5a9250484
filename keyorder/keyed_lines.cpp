#include "keyorder/keyed_lines.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

#include "common/threads.h"
#include "common/tool_error.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/key_number.h"
#include "keyorder/line_text.h"

namespace vof::keyorder {

namespace {

const std::string key_pipe_name = "the key command";
const std::string line_pipe_name = "the line command";

// Bytes asked for per read of a pipe.
constexpr std::size_t read_size = std::size_t{1} << 20;

// Chunks per thread when splitting a text into lines: enough that uneven
// chunks even out.
constexpr std::size_t chunks_per_thread = 4;

// Reads a pipe to its end into `text`. The pipe carries at most the table
// file (plus the newline awk adds to a last line), so one reservation of
// `size_hint` holds it; reserved pages that are never written cost nothing.
void read_whole(int fd, const std::string& what, std::size_t size_hint, std::string& text) {
  text.reserve(size_hint + 1 + read_size);
  std::size_t used = 0;
  for (;;) {
    // The size runs ahead of what was read, so each byte is cleared by the
    // resize only once.
    if (text.size() < used + read_size) text.resize(used + read_size);
    const std::size_t n = read_some(fd, text.data() + used, read_size, what);
    if (n == 0) break;
    used += n;
  }
  text.resize(used);
}

// A run of whole lines of a text, and the number of its first line.
struct LineChunk {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t first_line = 0;
  std::uint64_t lines = 0;
};

// Cuts the text into chunks at line starts and numbers their lines. A last
// line without a newline counts as a line.
std::vector<LineChunk> chunk_lines(std::string_view text, int threads) {
  const std::size_t wanted = static_cast<std::size_t>(threads) * chunks_per_thread;
  std::vector<LineChunk> chunks;
  std::size_t begin = 0;
  for (std::size_t c = 1; c <= wanted && begin < text.size(); ++c) {
    std::size_t end = text.size();
    if (c < wanted) {
      const std::size_t from = std::max(begin, c * text.size() / wanted);
      const std::size_t newline = text.find('\n', from);
      end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    chunks.push_back({begin, end, 0, 0});
    begin = end;
  }
  parallel_chunks(
      chunks.size(), chunks.size(), threads, [&](std::size_t b, std::size_t e, std::size_t) {
        for (std::size_t c = b; c < e; ++c) {
          const std::string_view part =
              text.substr(chunks[c].begin, chunks[c].end - chunks[c].begin);
          chunks[c].lines = static_cast<std::uint64_t>(std::count(part.begin(), part.end(), '\n')) +
                            (part.back() != '\n' ? 1 : 0);
        }
      });
  std::uint64_t line = 0;
  for (LineChunk& chunk : chunks) {
    chunk.first_line = line;
    line += chunk.lines;
  }
  return chunks;
}

std::uint64_t line_count(std::span<const LineChunk> chunks) {
  return chunks.empty() ? 0 : chunks.back().first_line + chunks.back().lines;
}

// Calls take(line_number, line) for each line of the chunk, newline included.
template <class Take>
void for_each_line(std::string_view text, const LineChunk& chunk, const Take& take) {
  std::size_t at = chunk.begin;
  std::uint64_t line = chunk.first_line;
  while (at < chunk.end) {
    const void* hit = std::memchr(text.data() + at, '\n', chunk.end - at);
    const std::size_t after =
        hit == nullptr ? chunk.end
                       : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
    take(line++, at, after - at);
    at = after;
  }
}

struct BadKey {
  std::uint64_t line = 0;
  std::string text;  // quoted excerpt of the key text
};

// The key texts that are not numbers, in line order.
// Every key line that is not a number, in order. Whether one is a fault
// depends on its data line (a blank data line carries no record), which the
// key reader does not see, so all of them are kept until the lines are known.
struct BadKeys {
  std::vector<BadKey> keys;
};

// Splits the line text into one record per line (key not yet set).
std::vector<KeyedLine> split_records(std::string_view text, int threads) {
  const std::vector<LineChunk> chunks = chunk_lines(text, threads);
  std::vector<KeyedLine> records(line_count(chunks));
  parallel_chunks(chunks.size(), chunks.size(), threads,
                  [&](std::size_t b, std::size_t e, std::size_t) {
                    for (std::size_t c = b; c < e; ++c) {
                      for_each_line(text, chunks[c],
                                    [&](std::uint64_t line, std::size_t at, std::size_t length) {
                                      records[line] = {0.0, at, length};
                                    });
                    }
                  });
  return records;
}

// The key pipe, converted line by line as it arrives: the key command is
// the slower of the two, so the conversion keeps pace with it instead of
// following it.
class KeyStream {
 public:
  void feed(std::string_view block) {
    while (!block.empty()) {
      const auto newline = block.find('\n');
      if (newline == std::string_view::npos) {
        carry_.append(block);
        return;
      }
      if (carry_.empty()) {
        take_line(block.substr(0, newline));
      } else {
        carry_.append(block.substr(0, newline));
        take_line(carry_);
        carry_.clear();
      }
      block.remove_prefix(newline + 1);
    }
  }

  // A last line without its newline still counts.
  void finish() {
    if (!carry_.empty()) take_line(carry_);
    carry_ = {};
  }

  std::vector<double> keys;  // one per key line; 0 where the text is not a number
  BadKeys bad;

 private:
  void take_line(std::string_view text) {
    const std::uint64_t line = keys.size();
    if (const auto key = parse_key(text)) {
      keys.push_back(*key);
      return;
    }
    keys.push_back(0.0);
    bad.keys.push_back({line, text.empty() ? std::string() : excerpt(text)});
  }

  std::string carry_;
};

// Drops the records of blank data lines, or finds the first faulty line.
std::optional<LineFault> settle_bad_keys(const std::string& text, const BadKeys& bad,
                                         std::vector<KeyedLine>& records) {
  if (bad.keys.empty()) return std::nullopt;
  std::size_t next_bad = 0;
  std::size_t kept = 0;
  for (std::uint64_t i = 0; i < records.size(); ++i) {
    const KeyedLine record = records[i];
    if (next_bad < bad.keys.size() && bad.keys[next_bad].line == i) {
      const BadKey& key = bad.keys[next_bad++];
      const std::string_view data =
          without_newline(std::string_view(text).substr(record.line_offset, record.line_length));
      if (is_blank_line(data)) continue;
      if (key.text.empty()) return LineFault{i, LineFault::Kind::missing_field, excerpt(data)};
      return LineFault{i, LineFault::Kind::not_a_number, key.text};
    }
    records[kept++] = record;
  }
  records.resize(kept);
  return std::nullopt;
}

// A getline buffer that is given back on every way out.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  ~LineBuffer() { std::free(data); }
  ssize_t read_from(FILE* stream) { return ::getline(&data, &capacity, stream); }
};

}  // namespace

KeyedLines pair_keyed_lines(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int threads) {
  // Each pipe has a thread of its own, so neither command ever waits for
  // the other; the line text is split while the key command still prints.
  KeyStream keys;
  KeyedLines result;
  std::exception_ptr key_failure;
  {
    std::jthread key_reader([&] {
      try {
        read_blocks(fileno(key_pipe), key_pipe_name, [&](std::string_view b) { keys.feed(b); });
        keys.finish();
      } catch (...) {
        key_failure = std::current_exception();
      }
    });
    read_whole(fileno(line_pipe), line_pipe_name, size_hint, result.text);
    result.records = split_records(result.text, threads);
  }
  if (key_failure) std::rethrow_exception(key_failure);

  result.data_lines = result.records.size();
  result.key_lines = keys.keys.size();
  // Lines past the last key have none; the line counts then disagree.
  if (result.key_lines < result.records.size()) result.records.resize(result.key_lines);
  for (std::size_t i = 0; i < result.records.size(); ++i) result.records[i].key = keys.keys[i];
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
    throw ToolError("cannot read the output of " + key_pipe_name + ": " + std::strerror(errno));
  }
  if (std::ferror(line_pipe)) {
    throw ToolError("cannot read the output of " + line_pipe_name + ": " + std::strerror(errno));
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
    throw ToolError(key_pipe_name + " printed " + std::to_string(lines.key_lines) + " lines for " +
                    std::to_string(lines.data_lines) + " data lines of " + path +
                    " (did the file change during the run?)");
  }
}

KeyedLines read_keyed_lines(const KeyToken& token, PairKeyedLines pair, int threads) {
  struct stat table {};
  const std::size_t size_hint = ::stat(table_path, &table) == 0 && S_ISREG(table.st_mode)
                                    ? static_cast<std::size_t>(table.st_size)
                                    : 0;
  CommandPipe keys(key_command(token), key_pipe_name);
  CommandPipe lines(line_command(token), line_pipe_name);
  KeyedLines result = pair(keys.stream(), lines.stream(), size_hint, threads);
  keys.close();
  lines.close();
  check_keyed_lines(result, token, table_path);
  return result;
}

}  // namespace vof::keyorder
