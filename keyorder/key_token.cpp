#include "keyorder/key_token.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/tool_error.h"
#include "keyorder/line_text.h"

namespace vof::keyorder {

namespace {

// White space as the C library's isspace sees it in the "C" locale.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool all_digits(std::string_view word) {
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

bool KeyTokenScanner::feed(std::string_view block) {
  for (const char c : block) {
    if (state_ == State::before_word) {
      if (c == '\n') {
        ++line_;
      } else if (!is_space(c)) {
        state_ = State::in_word;
        word_.push_back(c);
      }
    } else if (state_ == State::in_word) {
      if (is_space(c)) {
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(describe_errno("cannot open", path, errno));
  const Descriptor closer{fd};
  KeyTokenScanner scanner;
  std::vector<char> block(64 * 1024);
  while (!scanner.done()) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ToolError(describe_errno("cannot read", path, errno));
    if (n == 0) break;
    scanner.feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
  return scanner.result(path);
}

}  // namespace vof::keyorder
