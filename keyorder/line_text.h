#pragma once

// Small facts about the text of one line, shared by the fast and the plain
// reading so that both classify lines and quote them the same way.

#include <string>
#include <string_view>

namespace vof::keyorder {

// True when the line (without its newline) is empty or holds only blanks,
// tabs and the other white space that strtod would skip.
bool is_blank_line(std::string_view line);

// The line without the newline that ends it, if any.
std::string_view without_newline(std::string_view line);

// A short, printable quotation of untrusted text for a message: the shared
// printable() rule, at most excerpt_limit bytes followed by "...".
inline constexpr std::size_t excerpt_limit = 60;
std::string excerpt(std::string_view text);

}  // namespace vof::keyorder
