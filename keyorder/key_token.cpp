#include "keyorder/key_token.h"

#include <cstdint>
#include <vector>

#include "common/input_file.h"
#include "common/tool_error.h"
#include "common/white_space.h"
#include "keyorder/field_reach.h"
#include "keyorder/line_text.h"

namespace vof::keyorder {

namespace {

bool all_digits(std::string_view word) {
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool KeyTokenScanner::feed(std::string_view block) {
  for (const char c : block) {
    if (state_ == State::before_word) {
      if (c == '\n') {
        ++line_;
      } else if (!is_white_space(c)) {
        state_ = State::in_word;
        word_.push_back(c);
      }
    } else if (state_ == State::in_word) {
      if (is_white_space(c)) {
        // A newline that ends the word is not counted, so line_ stays on the word's own line.
        state_ = State::ended;
      } else if (word_.size() <= max_token_digits) {
        word_.push_back(c);
      } else {
        cut_ = true;  // already too long: the rest cannot save it
        state_ = State::ended;
      }
    }
    if (state_ == State::ended) break;
  }
  return done();
}

KeyToken KeyTokenScanner::result(const std::string& path) const {
  if (word_.empty()) {
    throw ToolError(path + " has no key field number: it holds no word");
  }
  if (word_.size() > max_token_digits || !all_digits(word_)) {
    const std::string shown = cut_ ? excerpt(word_) + "..." : excerpt(word_);
    throw ToolError("the first word of " + path + ", '" + shown +
                    "', is not a key field number of 1 to 15 decimal digits");
  }
  return KeyToken{word_, line_};
}

KeyToken scan_key_token(std::string_view text, const std::string& path) {
  KeyTokenScanner scanner;
  scanner.feed(text);
  return scanner.result(path);
}

KeyToken read_key_token(const std::string& path) {
  InputFile table = InputFile::open_without_waiting(path);
  const std::int64_t size = table.regular_size();
  if (size < 0) {
    throw ToolError(path + " is " + table.kind() +
                    ", not a regular file: the table is read three times, once for its header "
                    "and once by each awk command");
  }
  KeyTokenScanner scanner;
  DataLineReach reach;
  std::vector<char> block(64 * 1024);
  for (;;) {
    if (scanner.done() && reach.has_words()) {
      const std::uint64_t needed = line_length_for_field(field_number(scanner.result(path).digits));
      if (reach.longest() >= needed) break;
      if (needed > static_cast<std::uint64_t>(size)) break;  // no line is longer than the file
    }
    const std::size_t n = table.read_some(block);
    if (n == 0) break;
    const std::string_view text(block.data(), n);
    if (!scanner.done()) scanner.feed(text);
    // The header's line is known once its word has ended; until then no
    // line read can be a data line.
    reach.feed(text, scanner.done() ? scanner.result(path).header_line : 0);
  }
  KeyToken token = scanner.result(path);
  token.has_data_lines = reach.has_words();
  // Checked even for a single data line: awk takes a field number this
  // large as a sign to make room for that many fields before any line.
  if (token.has_data_lines && reach.longest() < line_length_for_field(field_number(token.digits))) {
    throw ToolError(path + ": no data line has field " + token.digits +
                    " (a line holds at most half its length plus one fields)");
  }
  return token;
}

}  // namespace vof::keyorder
