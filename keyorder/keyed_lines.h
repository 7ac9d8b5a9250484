#pragma once

// Stage 3, keys and lines paired (line_pairing.h), the fast form: each pipe
// is read on a thread of its own in large blocks straight from its
// descriptor, so neither command waits for the other.

#include <cstdio>
#include <functional>

#include "keyorder/key_token.h"
#include "keyorder/keyed_lines_plain.h"
#include "keyorder/line_pairing.h"

namespace vof::keyorder {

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

// The reading stage: read_paired_lines over pair_keyed_lines.
KeyedLines read_keyed_lines(const KeyToken& token, int threads,
                            const LinesArrived& lines_arrived = {});

}  // namespace vof::keyorder
