#pragma once

// Several ensemble files read as one, in the order given, as if they were
// joined with a line break between them: the values run on from one file
// into the next (a row may begin in one and end in the next), and a file
// without a final line break does not run into the next one. Each file is
// read by the numeric-table reading rule; text that does not convert ends
// the whole reading there (the files after it are not read), and is
// reported with that file's name and line. "-" is standard input.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/table_reader_stream.h"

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

// Reads `paths` in order; `sink` receives complete rows (five values each,
// a multiple of five per call) in ensemble order. Throws ToolError when an
// input cannot be opened or read.
EnsembleEnd read_ensemble_inputs(std::span<const std::string> paths, int threads,
                                 const RowSink& sink);

// The plain form: every input's text read whole, the texts joined with a
// line break between them, and the joined text read one fscanf("%lf") at a
// time (PlainValueReader).
EnsembleEnd read_ensemble_inputs_plain(std::span<const std::string> paths, const RowSink& sink);

// What the user is told, in order, before anything is written: a first
// line whose count of numbers is not a multiple of five (per input), where
// text ended the reading and which inputs were then not read, an ensemble
// without rows. Throws ToolError when text ended the reading before the
// first complete row (a header line, a compressed file).
std::vector<std::string> ensemble_messages(std::span<const std::string> paths,
                                           const EnsembleEnd& end);

}  // namespace vof::profile
