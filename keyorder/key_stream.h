#pragma once

// The key pipe, converted line by line as it arrives: the key command is the
// slower of the two, so the conversion keeps pace with it instead of
// following it.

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

  std::vector<double> keys;  // one per key line; 0 where the text is not a number
  std::vector<BadKey> bad;   // in line order

 private:
  void take_line(std::string_view text);

  std::string carry_;  // the start of a line cut by the end of a block
};

}  // namespace vof::keyorder
