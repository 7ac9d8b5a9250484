#include "gapfinder/plain_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "common/input_file.h"
#include "common/reading_report.h"
#include "common/table_reader.h"
#include "common/table_reader_plain.h"
#include "common/tool_error.h"
#include "gapfinder/arguments.h"
#include "gapfinder/interface_rows.h"
#include "gapfinder/plain_pipeline.h"
#include "gapfinder/progress_lines.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {

namespace {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File open_file(const std::string& path, const char* mode, const char* failure) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) throw ToolError(describe_errno(failure, path, errno));
  return File(f);
}

// fopen takes a directory without complaint; refuse it before any output
// is created, as a failed opening is.
File open_input(const std::string& path) {
  File f = open_file(path, "r", "cannot open");
  struct stat st {};
  if (::fstat(::fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw ToolError(describe_errno("cannot read", path, EISDIR));
  }
  return f;
}

std::int64_t size_of(std::FILE* f) {
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// What the messages tell of a regular file: the numbers on its first line,
// and where the reading stopped at text. The C library does not tell the
// latter, so then the scanner, which reads exactly as it does, reads the
// file again to find the line and the text.
TableEnd reading_end_plain(std::FILE* input, const TableEnd& read) {
  if (read.on_text) {
    InputFile again("input");
    return read_numeric_table_plain(again, input_columns, [](std::span<const double>) {});
  }
  TableEnd end = read;
  end.first_line_numbers = numbers_on_first_line_plain(first_line_plain(input));
  return end;
}

void close_output(File file, const std::string& path) {
  std::FILE* f = file.release();
  const bool failed = std::ferror(f) != 0;
  const int error_number = errno;
  if (std::fclose(f) != 0) throw ToolError(describe_errno("cannot write", path, errno));
  if (failed) throw ToolError(describe_errno("cannot write", path, error_number));
}

// The plain program's words between the stages, as gapfinder.out's; its
// outputs are created once the reading is reported, and written in place.
class PlainReports final : public PlainStageReports {
 public:
  PlainReports(std::FILE* input, std::int64_t input_size)
      : input_(input), input_size_(input_size) {}

  void read(const TableEnd& end) override {
    // An input that yields no row because it starts with text ends the run
    // here, before the outputs are created.
    report_reading_end(plain_program_name, "input",
                       input_size_ >= 0 ? reading_end_plain(input_, end) : end, input_columns);
    output_ = open_file("output", "w", "cannot create");
    area_file_ = open_file("_Area_ULeye", "w", "cannot create");
  }
  void cutoffs(const Cutoffs& cutoffs) override {
    print_cutoffs(cutoffs.y_cutoff, cutoffs.x_cutoff);
  }
  void bands(const Cutoffs& cutoffs, std::int64_t row_count, const Bands& bands) override {
    if (std::fprintf(area_file_.get(), "%g %g", cutoffs.x_cutoff, bands.area_total) < 0) {
      throw ToolError(describe_errno("cannot write", "_Area_ULeye", errno));
    }
    print_vector_counts(row_count, bands.vof_count);
    report_selection(plain_program_name,
                     selection_word(cutoffs.interface_rows, row_count, bands.vof_count,
                                    cutoffs.y_cutoff, cutoffs.x_cutoff));
  }
  void distances(std::int64_t row_count) override { print_distance_count(row_count); }
  std::FILE* distance_file() override { return output_.get(); }

  void close_outputs() {
    close_output(std::move(output_), "output");
    close_output(std::move(area_file_), "_Area_ULeye");
  }

 private:
  std::FILE* input_;
  std::int64_t input_size_;
  File output_;
  File area_file_;
};

}  // namespace

int run_plain(int argc, const char* const* argv) {
  const auto arguments = parse_arguments(argc, argv);
  if (!arguments) return report_argument_count(plain_program_name);
  File input = open_input("input");
  const std::int64_t input_size = size_of(input.get());
  PlainReports reports(input.get(), input_size);
  run_plain_pipeline(input.get(), input_size,
                     PipelineOptions{arguments->z_spacing, arguments->max_distance, 1}, reports);
  reports.close_outputs();
  return 0;
}

}  // namespace vof::gapfinder
