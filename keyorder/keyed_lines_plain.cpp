/*
 * Reads the key pipe and the line pipe in lockstep, one line from each per turn, and makes each
 * good pair a record that points into one shared text. The first faulty line is remembered, and
 * both pipes are still read to their end so that the line counts are complete. Read errors are
 * raised only after the loop, and a fault empties the records and the text.
 */
#include "keyorder/keyed_lines_plain.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/tool_error.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/key_number_plain.h"
#include "keyorder/line_text.h"

namespace vof::keyorder {

namespace {

const std::string key_pipe_output = output_of(key_command_name);
const std::string line_pipe_output = output_of(line_command_name);

// A getline buffer that is given back on every way out.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  ~LineBuffer() { std::free(data); }
  ssize_t read_from(FILE* stream) { return ::getline(&data, &capacity, stream); }
};

}  // namespace

KeyedLines pair_keyed_lines_plain(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int) {
  KeyedLines result;
  result.text.reserve(size_hint);
  LineBuffer key_line;
  LineBuffer data_line;
  for (;;) {
    const ssize_t k = key_line.read_from(key_pipe);
    // Read even when the key pipe has ended, so that each count covers its whole pipe and
    // check_keyed_lines can compare them.
    const ssize_t d = data_line.read_from(line_pipe);
    if (k < 0 && d < 0) break;
    if (k >= 0) ++result.key_lines;
    if (d >= 0) ++result.data_lines;
    if (k < 0 || d < 0 || result.fault) continue;
    // data_lines already counts this line, so the first one gets index 0.
    const std::uint64_t index = result.data_lines - 1;
    const std::string_view key_text =
        without_newline(std::string_view(key_line.data, static_cast<std::size_t>(k)));
    const std::string_view data(data_line.data, static_cast<std::size_t>(d));
    if (const auto key = parse_key_plain(key_text)) {
      // The offset is the size of the text before the append, so this order matters: after lines
      // of 5 and 7 bytes, the third record starts at 12.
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
  // getline returns -1 both at the end and on an error; ferror tells them apart.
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

KeyedLines read_keyed_lines_plain(const KeyToken& token, int threads) {
  return read_paired_lines(pair_keyed_lines_plain, token, threads);
}

}  // namespace vof::keyorder
