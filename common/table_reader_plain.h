#pragma once

// The plain reader: the whole file as text, then one value at a time
// through the C library's fscanf("%lf"); the reference for the fast readers
// and their scanner.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/input_file.h"
#include "common/table_reader_end.h"
#include "common/table_reader_stream.h"

namespace vof {

// Values read one "%lf" at a time from a text, as fscanf reads a file of it.
class PlainValueReader {
 public:
  // Keeps a view of `text`, which must outlive the reader.
  explicit PlainValueReader(const std::string& text);

  enum class Read { value, end, text };
  // The next value, past the white space before it: a value, only white
  // space left, or text that does not convert (the row it belongs to ends).
  Read next(double& value);
  // Where the last read began, past its white space.
  std::size_t at() const { return at_; }

 private:
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Close> stream_;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
};

TableEnd read_numeric_table_plain(InputFile& file, int columns, const RowSink& sink);

// The first line of a regular file read through the C library, from its
// start (the file is rewound), without its line break. At most
// first_line_bytes + 1 bytes are kept: a longer line counts no numbers
// anyway (numbers_on_first_line).
std::string first_line_plain(std::FILE* file);

// numbers_on_first_line, counted with fscanf: the values on the text's first
// line, or -1 when it holds text that does not convert or is longer than
// first_line_bytes.
std::int64_t numbers_on_first_line_plain(const std::string& text);

}  // namespace vof
