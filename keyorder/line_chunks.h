#pragma once

// Cutting the text of the line pipe into one record per line, on threads:
// the text is cut into chunks at line starts, each chunk's lines are
// counted, and then each chunk's records are filled in at their place.

#include <string_view>
#include <vector>

#include "keyorder/keyed_line.h"

namespace vof::keyorder {

// One record per line of `text`, newline included, in order, keys 0. A last
// line without a newline is a line. Uses up to `threads` threads.
std::vector<KeyedLine> split_records(std::string_view text, int threads);

}  // namespace vof::keyorder
