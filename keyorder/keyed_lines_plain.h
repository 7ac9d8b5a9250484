#pragma once

// The plain form of stage 3, keys and lines paired (line_pairing.h): one
// getline from each pipe in turn, strtod per key.

#include <cstdio>

#include "keyorder/key_token.h"
#include "keyorder/line_pairing.h"

namespace vof::keyorder {

// `threads` is not used.
KeyedLines pair_keyed_lines_plain(FILE* key_pipe, FILE* line_pipe, std::size_t size_hint,
                                  int threads);

// The reading stage: read_paired_lines over pair_keyed_lines_plain.
KeyedLines read_keyed_lines_plain(const KeyToken& token, int threads);

}  // namespace vof::keyorder
