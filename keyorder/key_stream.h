#pragma once

// The key pipe, converted line by line as it arrives: the key command is the
// slower of the two, so the conversion keeps pace with it instead of
// following it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vof::keyorder {

// A key line that is not a number. Whether it is a fault depends on its data
// line (a blank data line carries no record), which the key stream does not
// see, so every one is kept until the lines are known.
struct BadKey {
  std::uint64_t line = 0;  // 0-based among the key lines
  std::string text;        // quoted excerpt of the key text; empty when it was empty
};

class KeyStream {
 public:
  // Takes the next block of the pipe, cut anywhere.
  void feed(std::string_view block);
  // A last line without its newline still counts.
  void finish();

  // Key lines so far, those handed on by take_keys included.
  std::uint64_t lines() const { return first_key_ + keys.size(); }

  // Calls place(line, key) for every key not yet handed on, for lines below
  // `line_limit`, and forgets them, so that the keys need not all be held.
  template <class Place>
  void take_keys(std::uint64_t line_limit, const Place& place) {
    std::size_t taken = 0;
    while (taken < keys.size() && first_key_ + taken < line_limit) {
      place(first_key_ + taken, keys[taken]);
      ++taken;
    }
    keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(taken));
    first_key_ += taken;
  }

  std::vector<double> keys;  // key lines from lines() - keys.size() on; 0 where not a number
  std::vector<BadKey> bad;   // in line order

 private:
  void take_line(std::string_view text);

  std::string carry_;            // the start of a line cut by the end of a block
  std::uint64_t first_key_ = 0;  // the key line of keys[0]
};

}  // namespace vof::keyorder
