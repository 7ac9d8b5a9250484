// keyorder's pure stages on fuzzed text: the key number (fast against
// strtod), the key-field token (block-fed scanner against a whole-text scan
// and against the rule written out here), and the pairing of the key and
// line streams (fast against plain).

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/tool_error.h"
#include "fuzz_input.h"
#include "keyorder/key_number.h"
#include "keyorder/key_token.h"
#include "keyorder/keyed_lines.h"

namespace {

using namespace vof::keyorder;
using vof::fuzz::check;

void compare_key_number(std::string_view text) {
  const std::optional<double> fast = parse_key(text);
  const std::optional<double> plain = parse_key_plain(text);
  check(fast.has_value() == plain.has_value(), "parse_key and strtod disagree on a number");
  if (fast) check(vof::fuzz::same_bits(*fast, *plain), "parse_key value bits differ from strtod");
}

// The rule itself: the first word as "%s" delimits it, 1 to 15 digits.
std::optional<KeyToken> token_by_rule(std::string_view text) {
  std::size_t i = 0;
  std::int64_t line = 1;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    line += text[i++] == '\n';
  std::size_t j = i;
  while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
  const std::string_view word = text.substr(i, j - i);
  if (word.empty() || word.size() > max_token_digits) return std::nullopt;
  for (char c : word)
    if (c < '0' || c > '9') return std::nullopt;
  return KeyToken{std::string(word), line};
}

std::optional<KeyToken> token_whole(std::string_view text) {
  try {
    return scan_key_token(text, "input-to-sort");
  } catch (const vof::ToolError&) {
    return std::nullopt;
  }
}

std::optional<KeyToken> token_in_blocks(std::string_view text, std::size_t block) {
  KeyTokenScanner scanner;
  for (std::size_t at = 0; at < text.size() && !scanner.done(); at += block)
    scanner.feed(text.substr(at, block));
  try {
    return scanner.result("input-to-sort");
  } catch (const vof::ToolError&) {
    return std::nullopt;
  }
}

void compare_token(std::string_view text, std::size_t block) {
  const auto expected = token_by_rule(text);
  for (const auto& got : {token_whole(text), token_in_blocks(text, block)}) {
    check(got.has_value() == expected.has_value(), "token accepted or rejected against the rule");
    if (got) {
      check(got->digits == expected->digits, "token digits differ from the rule");
      check(got->header_line == expected->header_line, "token line differs from the rule");
    }
  }
}

// A stream over bytes held in memory, with a real descriptor under it.
FILE* stream_of(std::string_view bytes) {
  const int fd = memfd_create("fuzz-pipe", 0);
  check(fd >= 0, "memfd_create failed");
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "write failed");
  check(::lseek(fd, 0, SEEK_SET) == 0, "lseek failed");
  FILE* f = fdopen(fd, "r");
  check(f != nullptr, "fdopen failed");
  return f;
}

KeyedLines pair_with(PairKeyedLines pair, std::string_view keys, std::string_view lines) {
  FILE* k = stream_of(keys);
  FILE* l = stream_of(lines);
  KeyedLines result = pair(k, l, keys.size() + lines.size(), 3);
  std::fclose(k);
  std::fclose(l);
  return result;
}

void compare_pairing(std::string_view keys, std::string_view lines) {
  const KeyedLines fast = pair_with(pair_keyed_lines, keys, lines);
  const KeyedLines plain = pair_with(pair_keyed_lines_plain, keys, lines);
  check(fast.fault == plain.fault, "pairing faults differ");
  check(fast.key_lines == plain.key_lines, "key line counts differ");
  check(fast.data_lines == plain.data_lines, "data line counts differ");
  check(fast.records.size() == plain.records.size(), "record counts differ");
  for (std::size_t i = 0; i < fast.records.size(); ++i) {
    const KeyedLine& a = fast.records[i];
    const KeyedLine& b = plain.records[i];
    check(vof::fuzz::same_bits(a.key, b.key), "record keys differ");
    check(a.line_offset + a.line_length <= fast.text.size(), "record outside the fast text");
    check(b.line_offset + b.line_length <= plain.text.size(), "record outside the plain text");
    check(fast.text.compare(a.line_offset, a.line_length, plain.text, b.line_offset,
                            b.line_length) == 0,
          "record lines differ");
  }
}

// What awk prints for `print $field` on every line of `lines` with its
// default splitting: fields are runs of anything but blanks, tabs and line
// ends; a missing field prints an empty line; field 0 is the whole line.
std::string awk_key_stream(std::string_view lines, int field) {
  std::string keys;
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    const std::string_view line = lines.substr(at, end - at);
    if (field == 0) {
      keys += line;
    } else {
      int k = 0;
      std::size_t i = 0;
      while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (++k == field) {
          keys += line.substr(i, j - i);
          break;
        }
        i = j;
      }
    }
    keys += '\n';
    at = end + 1;
  }
  return keys;
}

// awk ends every printed line with a line break, the last one included.
std::string awk_line_stream(std::string_view lines) {
  std::string out(lines);
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vof::fuzz::ByteTaker take(data, size);
  const std::size_t block = 1 + take.byte() % 24;
  const int field = take.byte() % 5;
  const std::string_view text = take.rest();
  compare_key_number(text);
  compare_token(text, block);
  // The two streams as awk prints them for these data lines.
  compare_pairing(awk_key_stream(text, field), awk_line_stream(text));
  return 0;
}
