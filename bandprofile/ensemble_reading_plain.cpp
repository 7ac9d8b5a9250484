#include "bandprofile/ensemble_reading_plain.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "bandprofile/arguments.h"
#include "common/table_reader_plain.h"
#include "common/tool_error.h"
#include "common/white_space.h"

namespace vof::bandprofile {

namespace {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// A stream over a descriptor of its own for `file`, from where it stands.
File stream_of(const InputFile& file) {
  const int descriptor = ::dup(file.descriptor());
  if (descriptor < 0) throw ToolError(describe_errno("cannot read", file.path(), errno));
  std::FILE* f = ::fdopen(descriptor, "r");
  if (f == nullptr) {
    ::close(descriptor);
    throw ToolError(describe_errno("cannot read", file.path(), errno));
  }
  return File(f);
}

// Where a failed read began: past any white space at `offset`. Returns false
// when only white space is left (the end of the file, not text).
bool text_end_at(std::FILE* file, long long offset, std::int64_t rows, TableEnd& end) {
  std::rewind(file);
  std::int64_t line = 1;
  long long at = 0;
  int c = 0;
  while (at < offset && (c = std::fgetc(file)) != EOF) {
    if (c == '\n') ++line;
    ++at;
  }
  while ((c = std::fgetc(file)) != EOF && is_white_space(static_cast<char>(c))) {
    if (c == '\n') ++line;
  }
  if (c == EOF) return false;
  end.rows = rows;
  end.on_text = true;
  end.line = line;
  end.excerpt.clear();
  while (c != EOF && !is_white_space(static_cast<char>(c)) && end.excerpt.size() < 40) {
    end.excerpt.push_back(static_cast<char>(c));
    c = std::fgetc(file);
  }
  return true;
}

// Five "%lf " reads per row; the first read that fails ends the reading and
// drops the row it belongs to.
TableEnd read_columns(std::FILE* file, const std::string& path, EnsembleColumns& columns) {
  long long offset = 0;  // bytes taken by the successful reads
  std::int64_t rows = 0;
  for (;;) {
    double values[ensemble_columns];
    bool complete = true;
    for (int c = 0; c < ensemble_columns && complete; ++c) {
      int consumed = 0;
      complete = std::fscanf(file, "%lf %n", &values[c], &consumed) == 1;
      offset += consumed;
    }
    if (!complete) break;
    columns.u.push_back(values[0]);
    columns.v.push_back(values[1]);
    columns.w.push_back(values[2]);
    columns.weight.push_back(values[3]);
    columns.distance.push_back(values[4]);
    ++rows;
  }
  if (std::ferror(file)) throw ToolError(describe_errno("cannot read", path, errno));
  TableEnd end;
  end.rows = rows;
  text_end_at(file, offset, rows, end);
  return end;
}

}  // namespace

EnsembleColumns read_ensemble_plain(InputFile& file) {
  const File stream = stream_of(file);
  EnsembleColumns columns;
  columns.end = read_columns(stream.get(), file.path(), columns);
  columns.end.first_line_numbers = numbers_on_first_line_plain(first_line_plain(stream.get()));
  return columns;
}

}  // namespace vof::bandprofile
