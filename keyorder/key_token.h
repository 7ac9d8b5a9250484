#pragma once

// The key column's field number: the first word of the table file, and the
// line it stands on. Only a word of 1 to 15 decimal digits is accepted, so
// nothing but digits taken from the file ever reaches the shell.

#include <cstdint>
#include <string>
#include <string_view>

namespace vof::keyorder {

inline constexpr std::size_t max_token_digits = 15;

struct KeyToken {
  std::string digits;            // the field number exactly as written
  std::int64_t header_line = 0;  // 1-based line of the file that holds it
  // Some line after the header holds more than blanks; without one there
  // is nothing to sort, and no command needs to start.
  bool has_data_lines = true;
};

// Finds the first word the way a "%s" conversion delimits it. The text may
// be a prefix of the file: scanning stops as soon as the word has ended or
// has proved too long. Feed blocks in order; done() tells when to stop.
class KeyTokenScanner {
 public:
  // Takes the next block of the file; returns true once no further block
  // can change the result.
  bool feed(std::string_view block);
  bool done() const { return state_ == State::ended; }

  // The accepted token after the last block; throws ToolError naming
  // `path` when the word is missing, too long or not all digits.
  KeyToken result(const std::string& path) const;

 private:
  enum class State { before_word, in_word, ended };
  State state_ = State::before_word;
  std::int64_t line_ = 1;
  std::string word_;  // at most max_token_digits + 1 characters are kept
  bool cut_ = false;  // the word went on past what is kept
};

// Scans a whole text at once (for tests and small inputs).
KeyToken scan_key_token(std::string_view text, const std::string& path);

// Reads the table from its start as far as the first word, and on until a
// non-blank data line and a data line long enough to hold that field
// (usually the first data line), or to the end. Throws ToolError when the
// file cannot be opened or read, is not a regular file (the commands read
// it again by name, which a FIFO cannot give), the token is rejected, or
// there are non-blank data lines and none can hold the field.
KeyToken read_key_token(const std::string& path);

}  // namespace vof::keyorder
