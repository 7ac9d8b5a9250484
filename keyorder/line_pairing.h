#pragma once

// Pairing every data line with its own key. The key command prints one line
// per data line (its key field, or nothing when the line has too few
// fields) and the line command prints the data line itself, so the k-th
// line of one pipe belongs to the k-th line of the other. A data line whose
// key text begins with a number becomes a record; a blank data line carries
// none, and any other is a fault (line_fault.h). What a pairing gives and
// the check of it are shared by the fast pairing (keyed_lines.h) and the
// plain one (keyed_lines_plain.h), as is the running of the two commands
// around it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyorder/key_token.h"
#include "keyorder/keyed_line.h"
#include "keyorder/line_fault.h"

namespace vof::keyorder {

struct KeyedLines {
  std::string text;                // holds the line of every record, as printed
  std::vector<KeyedLine> records;  // in reading order; none when there is a fault
  std::optional<LineFault> fault;  // the first faulty data line
  std::uint64_t key_lines = 0;     // lines printed by the key command
  std::uint64_t data_lines = 0;    // lines printed by the line command
};

// The signature the fast and the plain pairing share: the key pipe, the line
// pipe, the table file's size (a hint for the text's buffer) and threads.
using PairKeyedLines = KeyedLines (*)(FILE*, FILE*, std::size_t, int);
using PairLines = std::function<KeyedLines(FILE*, FILE*, std::size_t, int)>;

// "the output of COMMAND", as messages name a pipe.
std::string output_of(std::string_view command_name);

// Throws ToolError for a faulty line (naming its line in `path`, the field
// number and the text) or for pipes that disagree on the number of lines.
void check_keyed_lines(const KeyedLines& lines, const KeyToken& token, const std::string& path);

// Starts the key command and the line command on the table file in the
// working directory, pairs their lines through `pair`, closes both (a
// command that failed is an error) and checks the result.
KeyedLines read_paired_lines(const PairLines& pair, const KeyToken& token, int threads);

}  // namespace vof::keyorder
