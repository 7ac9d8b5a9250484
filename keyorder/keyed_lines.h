#pragma once

// Pairing every data line with its own key. The key command prints one line
// per data line (its key field, or nothing when the line has too few
// fields) and the line command prints the data line itself, so the k-th
// line of one pipe belongs to the k-th line of the other. A data line whose
// key text begins with a number becomes a record; the others are settled as
// line_faults.h says.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keyorder/key_token.h"
#include "keyorder/keyed_line.h"
#include "keyorder/line_faults.h"

namespace vof::keyorder {

struct KeyedLines {
  std::string text;                // holds the line of every record, as printed
  std::vector<KeyedLine> records;  // in reading order; none when there is a fault
  std::optional<LineFault> fault;  // the first faulty data line
  std::uint64_t key_lines = 0;     // lines printed by the key command
  std::uint64_t data_lines = 0;    // lines printed by the line command
};

// Fast form: each pipe is read on a thread of its own in large blocks
// straight from its descriptor, so neither command waits for the other.
// Keys are converted as the key pipe delivers them; the line text, kept
// once in one buffer reserved from `size_hint` (the table file's size), is
// split into lines on up to `threads` threads while the key command still
// prints.
KeyedLines pair_keyed_lines(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int threads);

// Called once the line pipe has ended, with the size of its text (which
// bounds the output), while the key pipe may still be arriving: a caller
// prepares its output meanwhile. It must not throw.
using LinesArrived = std::function<void(std::size_t text_bytes)>;

// The fast form that calls `lines_arrived`.
KeyedLines pair_keyed_lines(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint, int threads,
                            const LinesArrived& lines_arrived);

// Plain form: one getline from each pipe in turn, strtod per key
// (`threads` is not used).
KeyedLines pair_keyed_lines_plain(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint,
                                  int threads);

// The signature the two forms share.
using PairKeyedLines = KeyedLines (*)(FILE*, FILE*, std::size_t, int);

// Throws ToolError for a faulty line (naming its line in `path`, the field
// number and the text) or for pipes that disagree on the number of lines.
void check_keyed_lines(const KeyedLines& lines, const KeyToken& token, const std::string& path);

// The reading stage: starts the key command and the line command on the
// table file in the working directory, pairs their lines (fast or plain),
// closes both (a command that failed is an error) and checks the result.
KeyedLines read_keyed_lines(const KeyToken& token, int threads,
                            const LinesArrived& lines_arrived = {});
KeyedLines read_keyed_lines_plain(const KeyToken& token, int threads);

}  // namespace vof::keyorder
