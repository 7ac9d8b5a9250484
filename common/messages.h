#pragma once

// How the programs show a message: on standard error after the program's
// name, with any piece of the user's text in it made printable by one rule,
// so that junk bytes look the same whichever program quotes them.

#include <string>
#include <string_view>

namespace vof {

// Writes "PROGRAM: MESSAGE\n" on standard error, after flushing standard
// output so that the two streams appear in the order they were written.
void print_message(std::string_view program, std::string_view message);

// `text` as it can be shown between double quotes: printable ASCII stays as
// it is, a double quote and a backslash get a backslash before them, and
// every other byte is written \xNN (two lower-case hex digits).
std::string printable(std::string_view text);

// `text` made printable and put between double quotes (named apart from
// std::quoted, which argument lookup would otherwise find for a std::string).
std::string in_quotes(std::string_view text);

}  // namespace vof
