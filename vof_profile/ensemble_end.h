#pragma once

// How the reading of several ensemble inputs as one ended, and what the
// user is told about it; shared by the fast and the plain reading.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/input_file.h"

namespace vof::profile {

// How the reading of the inputs ended.
struct EnsembleEnd {
  std::int64_t rows = 0;  // complete rows, over all the inputs read
  // Per input read: the numbers on its first line (-1: not all numbers,
  // or the input begins within a row that the one before it began).
  std::vector<std::int64_t> first_line_numbers;
  bool on_text = false;   // ended at text that does not convert ...
  std::size_t input = 0;  // ... in this input (index into the paths) ...
  std::int64_t line = 0;  // ... on this line of it
  std::string excerpt;    // up to 40 bytes of that text
};

// How an input is named in messages: "standard input" for "-".
std::string input_name(const std::string& path);

// The input at `path` opened for reading: standard input for "-".
InputFile open_input(const std::string& path);

// What the user is told, in order, before anything is written: a first
// line whose count of numbers is not a multiple of five (per input), where
// text ended the reading and which inputs were then not read, an ensemble
// without rows. Throws ToolError when text ended the reading before the
// first complete row (a header line, a compressed file).
std::vector<std::string> ensemble_messages(std::span<const std::string> paths,
                                           const EnsembleEnd& end);

}  // namespace vof::profile
